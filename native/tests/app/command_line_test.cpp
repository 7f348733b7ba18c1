// The program's switches: which action each command line asks for, and the texts printed.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillmarsh {
namespace {

CommandLine parsed(std::vector<const char*> arguments) {
    return parse_command_line(arguments);
}

TEST(CommandLineTest, ActionAndAutomationOfEachCommandLine) {
    using enum CommandLineAction;
    struct Case {
        std::vector<const char*> arguments;
        CommandLineAction action;
        bool automation;
    };
    const Case cases[] = {
        {{}, run, false},
        {{"--automation"}, run, true},
        {{"--version"}, print_version, false},
        {{"--automation", "--version"}, print_version, true},
        {{"--help"}, print_help, false},
        {{"-h"}, print_help, false},
        {{"--version", "--help"}, print_help, false},
        // GTK's options, with their values in either form, and arguments that are no options
        // are left to GTK.
        {{"--display=:5", "--gtk-debug=all", "notes.txt", "-"}, run, false},
        {{"--display", ":5", "--version"}, print_version, false},
        {{"--name", "--bogus", "--class=x", "--g-fatal-warnings", "--gtk-module", "m"}, run, false},
        // Anything else that looks like an option is refused, also beside --help; switches
        // match whole and with their letter case.
        {{"--bogus"}, refuse, false},
        {{"--help", "-x"}, refuse, false},
        {{"--automation", "--Version"}, refuse, true},
        {{"--versions"}, refuse, false},
        {{"-version"}, refuse, false},
        {{"--automation=1"}, refuse, false},
        {{"--display"}, run, false},
        // After "--" nothing is an option.
        {{"--", "--bogus"}, run, false},
    };
    for (const auto& c : cases) {
        const auto line = parsed(c.arguments);
        std::string shown;
        for (const char* argument : c.arguments) {
            shown += std::string(argument) + " ";
        }
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.automation, c.automation) << shown;
    }
}

TEST(CommandLineTest, TheRefusalNamesTheFirstUnknownOptionAndHelp) {
    const auto line = parsed({"notes.txt", "--bogus", "-z"});
    EXPECT_EQ(line.action, CommandLineAction::refuse);
    EXPECT_EQ(line.unknown_option, "--bogus");
    EXPECT_EQ(refusal_text("quillmarsh", line.unknown_option),
              "quillmarsh: unknown option '--bogus'\n"
              "Try 'quillmarsh --help' for the options.\n");
    EXPECT_EQ(kUsageExitCode, 2);
}

TEST(CommandLineTest, VersionAndHelpTexts) {
    EXPECT_EQ(version_text(), "QuillMarsh 1.0.3\n");
    const auto help = help_text("quillmarsh");
    EXPECT_EQ(help.rfind("Usage: quillmarsh [OPTION...]\n", 0), 0u) << help;
    for (const char* line : {"  -h, --help ", "      --version ", "      --automation "}) {
        EXPECT_NE(help.find(line), std::string::npos) << line;
    }
    EXPECT_NE(help.find("(for tests only)"), std::string::npos);
    EXPECT_EQ(help.back(), '\n');
}

} // namespace
} // namespace quillmarsh
