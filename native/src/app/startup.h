// The program's start-up texts and the setup step, free of GTK so its order and its failures can
// be tested: resolve the application data directory, open the note store there, hand it to the
// shell as shared state, find window "main" and install the web-view handlers on it.
#pragma once

#include "system/error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmarsh {

class Database;

inline constexpr int kFatalExitCode = 101;
inline constexpr std::string_view kNoAppDataDirMessage = "Failed to get app data directory";
inline constexpr std::string_view kDatabaseInitMessage = "Failed to initialize database";
inline constexpr std::string_view kWebViewUnreachableMessage =
    "unexpected error: the web view of window \"main\" cannot be reached";

// The user's data home as the XDG base-directory rules give it: $XDG_DATA_HOME when it is an
// absolute path, else the home folder's ".local/share"; nothing when neither is known.
// Read anew on every call.
std::optional<std::filesystem::path> user_data_home();

// The application data directory: the user's data home joined with the application identifier.
// The local data directory is the same folder (Linux draws no roaming/local line).
std::optional<std::filesystem::path> resolve_app_data_dir(std::string_view identifier);

// What became of the installation of the F1 and new-window handlers on a window's web view.
enum class HandlerInstallation {
    // The installation ran: each handler that could be registered is, and one that could not
    // is skipped, so the program runs without it.
    Ran,
    // The request that runs the installation failed (the window's web view is gone): start-up
    // goes on without either handler.
    RequestFailed,
    // The installation ran but could not reach the window's web view: fatal.
    WebViewUnreachable,
};

// What the setup step needs of the shell that runs it.
class SetupHost {
public:
    virtual ~SetupHost() = default;
    virtual std::optional<std::filesystem::path> app_data_dir() = 0;
    // Takes the note store as the shared state that every data command receives as `db`.
    virtual void manage_database(Database database) = 0;
    virtual bool has_window(std::string_view label) = 0;
    // Installs the F1 and new-window handlers on the window's web view, at once.
    virtual HandlerInstallation install_webview_handlers(std::string_view label) = 0;
};

// Runs the setup step. Fails with the fatal message (the program's own text, ": " and the cause,
// or kWebViewUnreachableMessage), after which start-up must end with exit code 101. A handler
// installation whose request fails is not a failure.
[[nodiscard]] ErrorOr<void> run_setup_step(SetupHost& host);

} // namespace quillmarsh
