// quillmarsh-command-table: the page's typed command table (web/src/store/commandTable.ts),
// written from the native command table, so that the page calls each command by its name, with
// its argument keys and their types, and knows the kind of its result; and the page's record
// types (web/src/store/types.ts), written from the native records' field tables.
//
//   quillmarsh-command-table [records]                 prints the module
//   quillmarsh-command-table [records] --write FILE    writes it to FILE (the CMake target
//                                                      command-table)
//   quillmarsh-command-table [records] --check FILE    exits with 1, naming the first line that
//                                                      differs, unless FILE holds exactly the
//                                                      module (a ctest)
//
// Without `records`, the module is the command table. Each module is formatted as prettier
// leaves it. An argument, result or field kind that it has no TypeScript type for ends the tool
// with an error: a new kind needs its type here first.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "commands/dispatch.h"
#include "database/records.h"

namespace quillmarsh {
namespace {

[[noreturn]] void unknown_kind(std::string_view what, std::string_view kind,
                               std::string_view owner) {
    std::cerr << "quillmarsh-command-table: no TypeScript type for the " << what << " kind \""
              << kind << "\" of `" << owner << "`\n";
    std::exit(2);
}

// One argument as the page writes it: required keys plainly, optional ones with `?` (absent,
// undefined and null all mean none to the decoder).
std::string argument_line(const ArgumentSignature& argument, std::string_view command) {
    static const std::map<std::string_view, std::string_view> types = {
        {"string", ": string"},
        {"optional string", "?: string | null"},
        {"32-bit integer", ": number"},
        {"boolean", ": boolean"},
        {"optional list of strings", "?: string[] | null"},
        {"list of byte values", ": number[]"},
    };
    auto type = types.find(argument.kind);
    if (type == types.end())
        unknown_kind("argument", argument.kind, command);
    return std::string(argument.key) + std::string(type->second) + ";";
}

std::string result_type(const CommandSignature& command) {
    const std::string record(command.record);
    if (command.result == "nothing")
        return "null";
    if (command.result == "record")
        return record;
    if (command.result == "list of records")
        return record + "[]";
    if (command.result == "record or none")
        return record + " | null";
    if (command.result == "text")
        return "string";
    if (command.result == "text or none")
        return "string | null";
    if (command.result == "bytes")
        return "number[]";
    unknown_kind("result", command.result, command.name);
}

bool injected(const ArgumentSignature& argument) {
    return argument.kind == "db" || argument.kind == "appHandle";
}

std::string module_text() {
    std::set<std::string_view> records;
    for (const CommandSignature& command : command_signatures())
        if (!command.record.empty())
            records.insert(command.record);

    std::ostringstream out;
    out << R"(// Generated from the native command table (native/src/commands/dispatch.cpp) by
// native/tools/command_table_ts.cpp: do not edit. After a change of the table, write it again
// with `cmake --build build --target command-table`; the native test command_table_generated
// fails as long as this file and the table differ.
//
// Per command: the arguments the page sends (not the note store and the application handle,
// which the shell injects; an optional one may be absent, undefined or null) and the result
// that the call's promise resolves with.
)";
    out << "import type { ";
    bool first = true;
    for (std::string_view record : records) {
        out << (first ? "" : ", ") << record;
        first = false;
    }
    out << " } from \"./types\";\n\n";
    out << "export interface CommandTable {\n";
    for (const CommandSignature& command : command_signatures()) {
        out << "  " << command.name << ": {\n";
        bool any = false;
        for (const ArgumentSignature& argument : command.arguments)
            any = any || !injected(argument);
        if (!any) {
            out << "    args: Record<string, never>;\n";
        } else {
            out << "    args: {\n";
            for (const ArgumentSignature& argument : command.arguments)
                if (!injected(argument))
                    out << "      " << argument_line(argument, command.name) << "\n";
            out << "    };\n";
        }
        out << "    result: " << result_type(command) << ";\n";
        out << "  };\n";
    }
    out << "}\n";
    return out.str();
}

// A field's note as a doc comment at two spaces' indent: on one line when it fits prettier's
// width, otherwise wrapped at word boundaries.
void write_note(std::ostringstream& out, std::string_view note) {
    constexpr std::size_t width = 100;
    if (note.empty())
        return;
    if (note.size() + 9 <= width) {
        out << "  /** " << note << " */\n";
        return;
    }
    out << "  /**\n";
    std::string line;
    std::istringstream words{std::string(note)};
    for (std::string word; words >> word;) {
        if (!line.empty() && 5 + line.size() + 1 + word.size() > width) {
            out << "   * " << line << "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    out << "   * " << line << "\n   */\n";
}

std::string field_line(const FieldSignature& field, std::string_view record) {
    static const std::map<std::string_view, std::string_view> types = {
        {"identifier", "string"},      {"text", "string"},           {"timestamp", "string"},
        {"32-bit integer", "number"},  {"64-bit integer", "number"}, {"boolean", "boolean"},
        {"list of texts", "string[]"},
    };
    auto type = types.find(field.kind);
    if (type == types.end())
        unknown_kind("field", field.kind, record);
    return std::string(field.key) + ": " + std::string(type->second) +
           (field.optional ? " | null;" : ";");
}

std::string records_module_text() {
    std::ostringstream out;
    out << R"(// Generated from the native records' field tables (native/src/database/records.h) by
// native/tools/command_table_ts.cpp: do not edit. After a change of a table, write it again with
// `cmake --build build --target command-table`; the native test record_types_generated fails as
// long as this file and the tables differ.
//
// The records as the native commands send them: keys equal to the note store's column names,
// absent optional values as null, timestamps as RFC 3339 text in UTC.
)";
    for (const RecordSignature& record : record_signatures()) {
        out << "\nexport interface " << record.name << " {\n";
        for (const FieldSignature& field : record.fields) {
            write_note(out, field.note);
            out << "  " << field_line(field, record.name) << "\n";
        }
        out << "}\n";
    }
    return out.str();
}

std::string line_of(const std::string& text, std::size_t number) {
    std::istringstream lines(text);
    std::string line;
    for (std::size_t i = 0; i <= number && std::getline(lines, line); ++i)
        if (i == number)
            return line;
    return "(end of file)";
}

int check(const std::string& expected, const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "cannot read " << path << "\n";
        return 1;
    }
    const std::string held{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (held == expected)
        return 0;
    std::size_t line = 0;
    for (std::size_t i = 0; i < held.size() && i < expected.size() && held[i] == expected[i]; ++i)
        if (held[i] == '\n')
            ++line;
    std::cerr << path << " differs from the native table at line " << line + 1 << ":\n"
              << "  file:  " << line_of(held, line) << "\n"
              << "  table: " << line_of(expected, line) << "\n"
              << "Write it again with `cmake --build build --target command-table`.\n";
    return 1;
}

} // namespace
} // namespace quillmarsh

int main(int argc, char** argv) {
    std::string text;
    int next = 1;
    if (argc > 1 && std::string_view(argv[1]) == "records") {
        text = quillmarsh::records_module_text();
        next = 2;
    } else {
        text = quillmarsh::module_text();
    }
    if (argc == next) {
        std::cout << text;
        return 0;
    }
    const std::string_view option = argv[next];
    if (argc == next + 2 && option == "--check")
        return quillmarsh::check(text, argv[next + 1]);
    if (argc == next + 2 && option == "--write") {
        std::ofstream file(argv[next + 1], std::ios::binary | std::ios::trunc);
        file << text;
        file.close();
        if (!file) {
            std::cerr << "cannot write " << argv[next + 1] << "\n";
            return 1;
        }
        return 0;
    }
    std::cerr << "usage: quillmarsh-command-table [records] [--write FILE | --check FILE]\n";
    return 2;
}
