// The message texts of `DbError`. They are part of the program's interface: the commands return
// them to the page unchanged and the settings dialog shows them, so each is built in one place.
#include "database/result.h"

#include <sqlite3.h>

namespace quillmarsh {

// Keeps the engine's own message when there is one; otherwise builds the text from the code alone,
// so 5 with no message gives "Error code 5: " followed by the engine's fixed description of code
// 5.
DbError DbError::engine(int extended_code, std::optional<std::string> message) {
    if (message)
        return {Kind::Engine, extended_code, std::move(*message)};
    // The engine gave no text of its own (no handle to ask); name the code and its meaning.
    std::string text = "Error code " + std::to_string(extended_code) + ": ";
    text += sqlite3_errstr(extended_code);
    return {Kind::Engine, extended_code, std::move(text)};
}

// Every kind but `Engine` stores 0 as its code, so a caller can tell engine failures apart by
// `Kind`, not by the number.
DbError DbError::invalid_path(std::string_view shown_path) {
    return {Kind::InvalidPath, 0, "Invalid path: " + std::string(shown_path)};
}

// The position is written in decimal exactly as the caller passes it; nothing here checks it
// against the path.
DbError DbError::nul_in_path(std::size_t position) {
    return {Kind::NulInPath, 0,
            "nul byte found in provided data at position: " + std::to_string(position)};
}

DbError DbError::single_threaded_engine() {
    return {Kind::SingleThreadedEngine, 0,
            "SQLite was compiled or configured for single-threaded use only"};
}

DbError DbError::foreign_keys_unavailable() {
    return {Kind::ForeignKeysUnavailable, 0,
            "SQLite did not switch on foreign key enforcement for the connection"};
}

// The three parts are joined in order, so "Integer", 2 and "title" give "Invalid column type
// Integer at index: 2, name: title".
DbError DbError::invalid_column_type(std::string_view storage_class, int index,
                                     std::string_view name) {
    std::string text = "Invalid column type ";
    text += storage_class;
    text += " at index: " + std::to_string(index) + ", name: ";
    text += name;
    return {Kind::InvalidColumnType, 0, std::move(text)};
}

// The value is shown signed, as in "Integer -1 out of range at index 0".
DbError DbError::integer_out_of_range(long long value, int index) {
    return {Kind::IntegerOutOfRange, 0,
            "Integer " + std::to_string(value) + " out of range at index " + std::to_string(index)};
}

// The caller's reason follows a comma and a space after the index, unchanged.
DbError DbError::text_conversion(int index, std::string_view reason) {
    std::string text = "Conversion error from type Text at index: " + std::to_string(index) + ", ";
    text += reason;
    return {Kind::TextConversion, 0, std::move(text)};
}

DbError DbError::invalid_column_index(int index) {
    return {Kind::InvalidColumnIndex, 0, "Invalid column index: " + std::to_string(index)};
}

// Both counts are shown, given first, so 1 and 2 give "...Got 1, needed 2".
DbError DbError::wrong_parameter_count(std::size_t given, std::size_t needed) {
    return {Kind::WrongParameterCount, 0,
            "Wrong number of parameters passed to query. Got " + std::to_string(given) +
                ", needed " + std::to_string(needed)};
}

DbError DbError::multiple_statements() {
    return {Kind::MultipleStatements, 0, "Multiple statements provided"};
}

DbError DbError::execute_returned_results() {
    return {Kind::ExecuteReturnedResults, 0,
            "Execute returned results - did you mean to call query?"};
}

// These fixed texts reach the page word for word, so any change alters what users see.
DbError DbError::query_returned_no_rows() {
    return {Kind::QueryReturnedNoRows, 0, "Query returned no rows"};
}

} // namespace quillmarsh
