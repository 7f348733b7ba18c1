// The setup step with a recording host and a real note store in a temporary folder, and the
// location of the application data directory.
#include "app/startup.h"

#include "database/database.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillmarsh {
namespace {

namespace fs = std::filesystem;

class RecordingHost final : public SetupHost {
public:
    std::optional<fs::path> dir;
    bool window_exists = true;
    HandlerInstallation installation = HandlerInstallation::Ran;
    std::vector<std::string> calls;
    std::optional<Database> database;

    std::optional<fs::path> app_data_dir() override {
        calls.push_back("app_data_dir");
        return dir;
    }
    void manage_database(Database db) override {
        calls.push_back("manage_database");
        database.emplace(std::move(db));
    }
    bool has_window(std::string_view label) override {
        calls.push_back("has_window " + std::string(label));
        return window_exists;
    }
    HandlerInstallation install_webview_handlers(std::string_view label) override {
        calls.push_back("install " + std::string(label));
        return installation;
    }
};

// The fatal message of a setup step, or "" when it succeeded.
std::string failure_of(ErrorOr<void> setup) {
    return setup.is_error() ? setup.error().message() : std::string();
}

class SetupStepTest : public ::testing::Test {
protected:
    quillmarsh::testing::TempDir temp{"quillmarsh-setup"};
    const fs::path root = temp.path();
};

TEST_F(SetupStepTest, FirstStartCreatesTheFolderAndTheStoreThenInstallsTheHandlers) {
    RecordingHost host;
    host.dir = root / "data" / "org.quillmarsh.app";
    EXPECT_EQ(failure_of(run_setup_step(host)), "");
    EXPECT_TRUE(fs::is_regular_file(*host.dir / "quillmarsh.db"));
    EXPECT_TRUE(host.database.has_value());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"app_data_dir", "manage_database",
                                                    "has_window main", "install main"}));
}

TEST_F(SetupStepTest, FatalFailuresCarryTheirMessages) {
    RecordingHost no_dir;
    EXPECT_EQ(failure_of(run_setup_step(no_dir)), "Failed to get app data directory: unknown path");
    EXPECT_EQ(no_dir.calls.size(), 1u);

    RecordingHost blocked;
    blocked.dir = root;
    fs::create_directory(root / "quillmarsh.db"); // a folder where the file should be
    const std::string failure = failure_of(run_setup_step(blocked));
    ASSERT_FALSE(failure.empty());
    EXPECT_EQ(failure.rfind("Failed to initialize database: ", 0), 0u) << failure;
    EXPECT_GT(failure.size(), std::string("Failed to initialize database: ").size());
    EXPECT_FALSE(blocked.database.has_value());

    RecordingHost no_window;
    no_window.dir = root / "other";
    no_window.window_exists = false;
    EXPECT_FALSE(failure_of(run_setup_step(no_window)).empty());
    EXPECT_EQ(no_window.calls.back(), "has_window main");
}

// A handler that cannot be registered, or a request for the installation that fails, leaves
// start-up going; a web view that the installation cannot reach ends it.
TEST_F(SetupStepTest, OfTheHandlersFailuresOnlyAnUnreachableWebViewIsFatal) {
    const struct {
        HandlerInstallation installation;
        std::string failure;
    } cases[] = {
        {HandlerInstallation::Ran, ""},
        {HandlerInstallation::RequestFailed, ""},
        {HandlerInstallation::WebViewUnreachable,
         "unexpected error: the web view of window \"main\" cannot be reached"},
    };
    for (const auto& c : cases) {
        RecordingHost host;
        host.dir = root;
        host.installation = c.installation;
        EXPECT_EQ(failure_of(run_setup_step(host)), c.failure);
        EXPECT_EQ(host.calls.back(), "install main");
        EXPECT_TRUE(host.database.has_value()); // handed over before the handlers
    }
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(AppDataDirTest, FollowsTheXdgDataHome) {
    {
        ScopedEnv data_home("XDG_DATA_HOME", "/tmp/xdg-data");
        EXPECT_EQ(resolve_app_data_dir("org.quillmarsh.app"),
                  fs::path("/tmp/xdg-data/org.quillmarsh.app"));
    }
    {
        // A relative XDG_DATA_HOME is ignored, as the base-directory rules say.
        ScopedEnv data_home("XDG_DATA_HOME", "relative");
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(resolve_app_data_dir("org.quillmarsh.app"),
                  fs::path("/home/someone/.local/share/org.quillmarsh.app"));
    }
}

} // namespace
} // namespace quillmarsh
