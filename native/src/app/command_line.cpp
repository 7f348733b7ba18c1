// The program's own switches; see command_line.h.
#include "app/command_line.h"

#include "app/package.h"
#include "system/version.h"

#include <algorithm>
#include <array>

namespace quillmarsh {

namespace {

// GTK 3's standard options, which gtk_init takes out of the command line. All but
// --g-fatal-warnings take a value, as "--name=value" or as the next argument.
constexpr std::array<std::string_view, 8> kGtkOptionsWithValue = {
    "--gtk-module", "--gtk-debug", "--gtk-no-debug", "--class",
    "--name",       "--display",   "--gdk-debug",    "--gdk-no-debug",
};
constexpr std::string_view kGtkFlag = "--g-fatal-warnings";

// Matches the exact name only; the "--name=value" form goes through is_gtk_option instead.
bool is_gtk_option_with_value(std::string_view name) {
    return std::find(kGtkOptionsWithValue.begin(), kGtkOptionsWithValue.end(), name) !=
           kGtkOptionsWithValue.end();
}

// A GTK option standing alone or as "--name=value".
bool is_gtk_option(std::string_view text) {
    // With no "=", find gives npos and substr keeps the whole text, so "--display" and
    // "--display=:1" both match. "--g-fatal-warnings=x" matches neither test.
    return text == kGtkFlag || is_gtk_option_with_value(text.substr(0, text.find('=')));
}

} // namespace

CommandLine parse_command_line(std::span<const char* const> arguments) {
    CommandLine command_line;
    bool help = false;
    bool version = false;
    bool unknown = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view text(arguments[i]);
        // This test runs first, so "--" stops reading even after an unknown option. Everything
        // after it, "--help" included, is left unread.
        if (text == "--") {
            break;
        }
        if (text == "--help" || text == "-h") {
            help = true;
        } else if (text == "--version") {
            version = true;
        } else if (text == "--automation") {
            command_line.automation = true;
        } else if (is_gtk_option_with_value(text)) {
            // The skipped value is never checked, so "--display --help" reads "--help" as the
            // display. When the option is last, the increment just ends the loop.
            ++i; // its value is the next argument
        } else if (text.size() > 1 && text.starts_with('-') && !is_gtk_option(text) && !unknown) {
            unknown = true;
            command_line.unknown_option = text;
        }
    }
    // The flags are collected over the whole list and ranked only here, which puts unknown over
    // help over version whatever their order. The automation flag stays set whatever the action.
    if (unknown) {
        command_line.action = CommandLineAction::refuse;
    } else if (help) {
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

std::string refusal_text(std::string_view program, std::string_view option) {
    std::string text(program);
    text += ": unknown option '";
    text += option;
    text += "'\nTry '";
    text += program;
    text += " --help' for the options.\n";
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
