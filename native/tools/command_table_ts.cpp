// quillmarsh-command-table: the page's typed command table (web/src/store/commandTable.ts),
// written from the native command table, so that the page calls each command by its name, with
// its argument keys and their types, and knows the kind of its result.
//
//   quillmarsh-command-table                 prints the module
//   quillmarsh-command-table --write FILE    writes it to FILE (the CMake target command-table)
//   quillmarsh-command-table --check FILE    exits with 1, naming the first line that differs,
//                                            unless FILE holds exactly the module (a ctest)
//
// The module is formatted as prettier leaves it. An argument or result kind that it has no
// TypeScript type for ends the tool with an error: a new kind needs its type here first.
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

namespace quillmarsh {
namespace {

[[noreturn]] void unknown_kind(std::string_view what, std::string_view kind,
                               std::string_view command) {
    std::cerr << "quillmarsh-command-table: no TypeScript type for the " << what << " kind \""
              << kind << "\" of command `" << command << "`\n";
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
    std::cerr << path << " differs from the command table at line " << line + 1 << ":\n"
              << "  file:  " << line_of(held, line) << "\n"
              << "  table: " << line_of(expected, line) << "\n"
              << "Write it again with `cmake --build build --target command-table`.\n";
    return 1;
}

} // namespace
} // namespace quillmarsh

int main(int argc, char** argv) {
    const std::string text = quillmarsh::module_text();
    if (argc == 1) {
        std::cout << text;
        return 0;
    }
    const std::string_view option = argv[1];
    if (argc == 3 && option == "--check")
        return quillmarsh::check(text, argv[2]);
    if (argc == 3 && option == "--write") {
        std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
        file << text;
        file.close();
        if (!file) {
            std::cerr << "cannot write " << argv[2] << "\n";
            return 1;
        }
        return 0;
    }
    std::cerr << "usage: quillmarsh-command-table [--write FILE | --check FILE]\n";
    return 2;
}
