// The program's command line, read before GTK starts so that `--version` and `--help` answer
// without a display, and so that a mistyped option is refused instead of silently ignored (GTK
// skips options it does not know). Besides the program's own switches, GTK's standard options
// (such as --display) are accepted and left to GTK; arguments that are not options are left to
// GTK too, which ignores them.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quillmarsh {

enum class CommandLineAction {
    run,           // open the window
    print_version, // print `version_text()` and exit with 0
    print_help,    // print `help_text()` and exit with 0
    refuse,        // print `refusal_text()` to standard error and exit with 2
};

// The exit status of a refused command line, as command-line programs use it for wrong usage.
inline constexpr int kUsageExitCode = 2;

struct CommandLine {
    CommandLineAction action = CommandLineAction::run;
    // Lets WebKitWebDriver drive the window (for the end-to-end tests).
    bool automation = false;
    // The first argument that is no known option, for `refusal_text`.
    std::string unknown_option;
};

// Reads the arguments that follow the program name. An unknown option wins over everything;
// then "--help" (or "-h") wins over "--version", wherever each stands; both win over running.
// After "--" nothing is read as an option.
[[nodiscard]] CommandLine parse_command_line(std::span<const char* const> arguments);

// "QuillMarsh 1.0.3" and a newline: the product name and version of the version block.
[[nodiscard]] std::string version_text();

// "<program>: unknown option '<option>'" and a line naming --help, each ending in a newline.
[[nodiscard]] std::string refusal_text(std::string_view program, std::string_view option);

// The usage line and the switches, one a line, ending in a newline.
[[nodiscard]] std::string help_text(std::string_view program);

} // namespace quillmarsh
