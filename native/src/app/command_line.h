// The program's command line, read before GTK starts so that `--version` and `--help` answer
// without a display. Only the program's own switches are recognised; every other argument is
// left to GTK, which takes its standard options (such as --display) and ignores the rest.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quillmarsh {

enum class CommandLineAction {
    run,           // open the window
    print_version, // print `version_text()` and exit with 0
    print_help,    // print `help_text()` and exit with 0
};

struct CommandLine {
    CommandLineAction action = CommandLineAction::run;
    // Lets WebKitWebDriver drive the window (for the end-to-end tests).
    bool automation = false;
};

// Reads the arguments that follow the program name. "--help" (or "-h") wins over "--version",
// wherever each stands; both win over running.
[[nodiscard]] CommandLine parse_command_line(std::span<const char* const> arguments);

// "QuillMarsh 1.0.3" and a newline: the product name and version of the version block.
[[nodiscard]] std::string version_text();

// The usage line and the switches, one a line, ending in a newline.
[[nodiscard]] std::string help_text(std::string_view program);

} // namespace quillmarsh
