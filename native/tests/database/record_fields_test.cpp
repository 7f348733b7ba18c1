// The records' field tables against the statements that rely on their order: the store binds a
// record's values and reads its rows by position, so every INSERT must name the columns in
// declared order, every SELECT that a row reader reads must list them so, and every UPDATE must
// set the fields that an update writes, then `updated_at`, and select the row by its id.
#include "database/records.h"
#include "database/statements_sql.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {
namespace {

const RecordSignature& record(std::string_view name) {
    for (const RecordSignature& signature : record_signatures())
        if (signature.name == name)
            return signature;
    ADD_FAILURE() << "no record " << name;
    return record_signatures().front();
}

// `sql` with every run of white space made one blank.
std::string squeezed(std::string_view sql) {
    std::string out;
    for (const char c : sql) {
        const bool blank = c == ' ' || c == '\n' || c == '\t';
        if (!blank)
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    return out;
}

std::string numbered(std::size_t count) {
    std::string out;
    for (std::size_t i = 1; i <= count; ++i)
        out += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return out;
}

std::string insert_of(std::string_view table, const RecordSignature& signature) {
    std::string columns;
    for (const FieldSignature& field : signature.fields)
        columns += (columns.empty() ? "" : ", ") + std::string(field.key);
    return "INSERT INTO " + std::string(table) + " (" + columns + ") VALUES (" +
           numbered(signature.fields.size()) + ")";
}

std::string select_of(const RecordSignature& signature) {
    std::string columns;
    for (const FieldSignature& field : signature.fields)
        columns += (columns.empty() ? "" : ", ") + std::string(field.key);
    return "SELECT " + columns + " FROM ";
}

std::string update_of(std::string_view table, const RecordSignature& signature) {
    std::string sets;
    std::size_t next = 1;
    for (const FieldSignature& field : signature.fields)
        if (field.kind != "identifier" && field.kind != "timestamp")
            sets += std::string(field.key) + " = ?" + std::to_string(next++) + ", ";
    sets += "updated_at = ?" + std::to_string(next++);
    return "UPDATE " + std::string(table) + " SET " + sets + " WHERE id = ?" + std::to_string(next);
}

TEST(RecordFields, TheStatementsNameTheColumnsInDeclaredOrder) {
    struct Case {
        std::string_view sql;
        std::string statement; // what the statement must hold, white space squeezed
    };
    const RecordSignature& workspace = record("Workspace");
    const RecordSignature& page = record("Page");
    const RecordSignature& todo = record("Todo");
    const RecordSignature& attachment = record("Attachment");
    const RecordSignature& setting = record("Setting");
    const std::vector<Case> cases = {
        {kInsertWorkspaceSql, insert_of("workspaces", workspace)},
        {kSelectWorkspacesSql, select_of(workspace)},
        {kUpdateWorkspaceSql, update_of("workspaces", workspace)},
        {kInsertPageSql, insert_of("pages", page)},
        {kSelectWorkspacePagesSql, select_of(page)},
        {kSelectAllPagesSql, select_of(page)},
        {kSelectPageSql, select_of(page)},
        {kSearchPagesSql, select_of(page)},
        {kUpdatePageSql, update_of("pages", page)},
        {kInsertAttachmentSql, insert_of("attachments", attachment)},
        {kSelectAttachmentsSql, select_of(attachment)},
        {kInsertTodoSql, insert_of("todos", todo)},
        {kSelectTodosSql, select_of(todo)},
        {kUpdateTodoSql, update_of("todos", todo)},
        {kSelectSettingsSql, select_of(setting)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(squeezed(c.sql).starts_with(c.statement))
            << squeezed(c.sql) << "\ndoes not begin with\n"
            << c.statement;
}

} // namespace
} // namespace quillmarsh
