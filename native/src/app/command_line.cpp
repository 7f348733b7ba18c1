// The program's own switches; see command_line.h.
#include "app/command_line.h"

#include "app/package.h"
#include "commands/file_commands.h"

namespace quillmarsh {

CommandLine parse_command_line(std::span<const char* const> arguments) {
    CommandLine command_line;
    bool help = false;
    bool version = false;
    for (const char* argument : arguments) {
        const std::string_view text(argument);
        if (text == "--help" || text == "-h") {
            help = true;
        } else if (text == "--version") {
            version = true;
        } else if (text == "--automation") {
            command_line.automation = true;
        }
    }
    if (help) {
        command_line.action = CommandLineAction::print_help;
    } else if (version) {
        command_line.action = CommandLineAction::print_version;
    }
    return command_line;
}

std::string version_text() {
    std::string text(kResourceProductName);
    text += ' ';
    text += kAppVersion;
    text += '\n';
    return text;
}

std::string help_text(std::string_view program) {
    std::string text = "Usage: ";
    text += program;
    text += " [OPTION...]\n\n";
    text += "Opens the ";
    text += kResourceProductName;
    text += " window: personal notes, pages and to-dos.\n\n"
            "Options:\n"
            "  -h, --help        print this help and exit\n"
            "      --version     print the program's name and version and exit\n"
            "      --automation  let WebKitWebDriver drive the window (for tests only)\n\n"
            "GTK's standard options, such as --display=DISPLAY, are accepted too.\n";
    return text;
}

} // namespace quillmarsh
