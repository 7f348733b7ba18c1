// The setup step and the location of the application data directory.
#include "app/startup.h"

#include "database/database.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <utility>

namespace quillmarsh {

std::optional<std::filesystem::path> user_data_home() {
    // A relative $XDG_DATA_HOME is ignored as if it were unset, and the search falls through to
    // the home folder.
    if (const char* data_home = std::getenv("XDG_DATA_HOME");
        data_home != nullptr && data_home[0] == '/') {
        return std::filesystem::path(data_home);
    }
    const char* home = std::getenv("HOME");
    // An unset or relative $HOME falls back to the password entry of the real user id.
    if (home == nullptr || home[0] != '/') {
        const passwd* entry = getpwuid(getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    // Neither source gave an absolute folder, so no data home is known.
    if (home == nullptr || home[0] != '/') {
        return std::nullopt;
    }
    // For example, home "/home/u" gives "/home/u/.local/share".
    return std::filesystem::path(home) / ".local" / "share";
}

std::optional<std::filesystem::path> resolve_app_data_dir(std::string_view identifier) {
    auto base = user_data_home();
    if (!base) {
        return std::nullopt;
    }
    // For example, data home "/home/u/.local/share" and identifier "app.id" give
    // "/home/u/.local/share/app.id".
    return *base / std::string(identifier);
}

ErrorOr<void> run_setup_step(SetupHost& host) {
    const auto dir = host.app_data_dir();
    if (!dir) {
        // The fatal text is the fixed message, then ": " and "unknown path".
        return Error::refusal("unknown path").with_context(kNoAppDataDirMessage);
    }
    auto database = Database::open(*dir);
    if (database.is_error()) {
        return database.release_error().with_context(kDatabaseInitMessage);
    }
    // The store goes to the host before the window check, so it is already managed when window
    // "main" turns out to be missing.
    host.manage_database(database.release_value());
    if (!host.has_window("main")) {
        return Error::refusal("no value: window \"main\" does not exist");
    }
    // Without the handlers the app still works; without its web view it does not.
    if (host.install_webview_handlers("main") == HandlerInstallation::WebViewUnreachable) {
        // Ran and RequestFailed both let the setup succeed; only an unreachable web view ends
        // start-up.
        return Error::refusal(std::string(kWebViewUnreachableMessage));
    }
    return {};
}

} // namespace quillmarsh
