// The web-view application shell: our own thin layer over GTK 3, WebKitGTK 4.1 and GIO, and the
// only code of the program that touches them.
//
// A `Builder` collects what the program tells the shell (the services offered to pages and the
// setup hook) and then builds and runs the application from an
// `AppContext`: it creates each window of the configuration with its web view, runs the setup
// hook once, serves the embedded page under the internal scheme, carries the page's calls over
// the command bridge, and runs the GTK main loop on the main thread.
//
// The bridge: a document-start script gives the page `window.__QUILLMARSH_TRANSPORT__`, whose
// `invoke(command, argsJson)` posts to the script-message-with-reply handler "quillmarsh". Calls
// named "plugin:<service>|<command>" are checked against the permission set and answered by the
// service; every other call goes to the program's commands. Each call is answered exactly once.
// A big list of records is answered in parts (see commands/reply_parts.h): the answer is then
// [first part's text, id, count] and the page fetches the other parts with {part: id, index}.
// Only the app's own page in the top frame is heard: the script carries a per-run secret that
// no other document can read, and the view must be showing a page of the internal scheme.
// Before the user's close takes a window away, the shell asks its page, through
// `__QUILLMARSH_ASK_CLOSE__(secret, waitMs)` of the same script, what it has not saved
// (closing.cpp).
#pragma once

#include "app/app_context.h"
#include "commands/call_arguments.h"
#include "commands/command_host.h"
#include "commands/command_queue.h"
#include "shell/gobject_ptr.h"
#include "system/error.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "WebKitGTK 2.40 or newer is needed (script message handlers with replies)"
#endif

namespace quillmarsh {
class ReplyPartStore;
} // namespace quillmarsh

namespace quillmarsh::shell {

// The scheme and origin under which the embedded page is served.
inline constexpr std::string_view kAppScheme = "quillmarsh";
inline constexpr std::string_view kAppOrigin = "quillmarsh://localhost";

class App;
class InputOrder;
class Window;

// One call of a service command from a window's page. Answer through `reply` exactly once,
// now or later (dialogs answer when the user has chosen); an unanswered reply is answered with
// an error when its last copy goes away. The arguments are read with the commands' decoders
// (commands/arguments.h), so a service refuses a value of the wrong kind as a command does.
struct ServiceCall {
    App& app;
    Window& window;
    std::string full_name; // "plugin:fs|read_file"
    std::string command;   // "read_file"
    CallArguments args;    // always an object
    ReplyChannel reply;
};

struct Service {
    std::string name; // "fs", "dialog", "window", ...
    std::function<void(ServiceCall&)> handle;
};

// The text of an error reply for a service command that the set allows but this shell does not
// provide.
std::string command_unavailable_message(std::string_view full_name);

using SetupHook = std::function<void(App&)>;

struct RunOptions {
    // Lets WebKitWebDriver drive the window (for the end-to-end tests).
    bool automation = false;
    // Called once the last window has gone, before what its page sent last is stored.
    std::function<void()> windows_gone;
};

// How long the program, once its last window has gone, goes on storing what the page sent
// last (the calls still queued) before it ends all the same.
inline constexpr std::chrono::seconds kExitDrainLimit{30};

class Window {
public:
    Window(App& app, const WindowDefinition& definition);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    [[nodiscard]] const std::string& label() const { return m_definition.label; }
    [[nodiscard]] const WindowDefinition& definition() const { return m_definition; }
    [[nodiscard]] App& app() const { return m_app; }
    // Null once the window has been destroyed.
    [[nodiscard]] GtkWindow* gtk_window() const { return m_window; }
    [[nodiscard]] WebKitWebView* webview() const { return m_view; }

    // Runs `body` at once with the window's web view. Answers false, without running it, when
    // the web view no longer exists.
    bool with_webview(const std::function<void(WebKitWebView*)>& body) const;

    void load_start_page();
    void forget_widgets();

    // What the window's input passes through on its way to the page (input_order.h).
    [[nodiscard]] InputOrder* input() const { return m_input.get(); }

    // The parts of this window's big replies that its page has still to fetch.
    [[nodiscard]] const std::shared_ptr<ReplyPartStore>& reply_parts() const {
        return m_reply_parts;
    }

    // Closing (closing.cpp). The user asked to close the window: answers whether it may go now.
    // Otherwise, once the input given before the request has reached the page, the page is
    // asked what it has not saved, and the window goes or stays once the page, and then maybe
    // the user, has answered; the window's answer (it goes, or the user is asked) comes within
    // 3 s of the request. Each request is a round of its own.
    [[nodiscard]] bool close_requested();
    // What the page says is not stored: what closing loses, and what is still on its way to
    // the note store (which the program still stores before it ends).
    struct Unsaved {
        std::vector<std::string> lost;
        std::vector<std::string> saving;
    };
    // The page's answer to the question of close request `round`, or nothing when it could not
    // answer (it is gone, or refused the question). An answer of an earlier round decides
    // nothing.
    void page_answered_close(unsigned round, std::optional<Unsaved> unsaved);
    // The page has not answered in time: the user is asked, as when something is not saved.
    void page_silent_on_close();
    // The user's answer to the question whether to close all the same.
    void user_answered_close(bool close_anyway);

private:
    enum class CloseState { Open, Asking, Confirming, Closing };

    void ask_page_to_close();
    // Whether the command queue holds calls, or knows a save that failed.
    [[nodiscard]] bool commands_unsettled() const;
    void confirm_close(const std::string& heading, const std::string& text);
    // Asks the user when whether everything is stored could not be learnt.
    void confirm_close_unknown();
    // No answer of the page is waited for any more.
    void stop_waiting_for_page();
    // The question to the user goes, unanswered.
    void dismiss_close_dialog();
    void close_now();

    App& m_app;
    WindowDefinition m_definition;
    GtkWindow* m_window = nullptr;   // owned by GTK (a toplevel) until destroyed
    WebKitWebView* m_view = nullptr; // owned by the window
    GObjectPtr<WebKitUserContentManager> m_content;
    GObjectPtr<GdkPixbuf> m_icon;
    std::unique_ptr<InputOrder> m_input;
    std::shared_ptr<ReplyPartStore> m_reply_parts;
    CloseState m_close_state = CloseState::Open;
    // Counts the close requests, so that work left from an earlier one does nothing.
    unsigned m_close_round = 0;
    // While the page is asked: the question, and when to stop waiting for its answer (the
    // monotonic time, in microseconds, by which the request must have its answer).
    GObjectPtr<GCancellable> m_close_question;
    guint m_close_timeout = 0;
    gint64 m_close_deadline = 0;
    // The question to the user, while it is shown.
    GtkWidget* m_close_dialog = nullptr;
    // What an answer that comes late reaches the window through, if it is still there.
    std::shared_ptr<Window*> m_self = std::make_shared<Window*>(this);
};

class App {
public:
    App(AppContext context, std::vector<Service> services, SetupHook setup, RunOptions options);
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    [[nodiscard]] const AppContext& context() const { return m_context; }
    [[nodiscard]] const RunOptions& options() const { return m_options; }
    [[nodiscard]] WebKitWebContext* web_context() const { return m_web_context.get(); }
    [[nodiscard]] const std::string& bridge_secret() const { return m_secret; }

    // The application data folder ($APPDATA) and the local data folder ($APPLOCALDATA), resolved
    // anew on every call; nothing when the user's data home is unknown.
    [[nodiscard]] std::optional<std::filesystem::path> app_data_dir() const;
    [[nodiscard]] std::optional<std::filesystem::path> app_local_data_dir() const;

    // What the page's calls of the program's own commands run against, for the whole run. The
    // calls run on the command queue's thread, one at a time, in the order the page made them.
    [[nodiscard]] CommandHost& commands() { return m_commands; }
    // The queue those calls run on.
    [[nodiscard]] const CommandQueue& command_queue() const { return m_command_queue; }

    [[nodiscard]] Window* window(std::string_view label) const;
    [[nodiscard]] const std::vector<std::unique_ptr<Window>>& windows() const { return m_windows; }

    // Creates the windows, starts loading their pages, runs the setup hook and runs the main
    // loop; the hook has ended before the loop dispatches the first request of a page. Fails
    // with the reason when the windows cannot be created; otherwise returns when the loop ends.
    [[nodiscard]] ErrorOr<void> run();

    // Whether a message of a window's bridge comes from the app's own page (see the file
    // comment); only such messages are heard.
    [[nodiscard]] bool hears(const Window& window, JSCValue* message) const;
    // One message of a window's bridge (see the file comment).
    void handle_bridge_message(Window& window, JSCValue* message, ReplyChannel reply);

private:
    void call_service(Window& window, const std::string& full_name, std::string_view args_json,
                      const ReplyChannel& reply);

    AppContext m_context;
    std::map<std::string, Service, std::less<>> m_services;
    SetupHook m_setup;
    RunOptions m_options;
    std::string m_secret;
    CommandHost m_commands;
    CommandQueue m_command_queue{m_commands};
    GObjectPtr<WebKitWebContext> m_web_context;
    std::vector<std::unique_ptr<Window>> m_windows;
};

class Builder {
public:
    Builder& service(Service service);
    Builder& setup(SetupHook hook);
    Builder& options(RunOptions options);

    // Builds the application from `context` and runs it on the calling (main) thread. When the
    // main loop ends (the last window was closed), the process exits with code 0. Returns only
    // when the application could not be built or started, with the reason, which the caller
    // treats as fatal.
    [[nodiscard]] Error run(AppContext context, int argc, char** argv);

private:
    std::vector<Service> m_services;
    SetupHook m_setup;
    RunOptions m_options;
};

// The shell's own core services (app, event, image, menu, path, resources, tray, webview,
// window), registered by every application.
std::vector<Service> core_services();
// The file-system and dialog services, registered by the program.
Service file_system_service();
Service dialog_service();

// A JSON text of `value` safe to hand to the page: invalid UTF-8 is replaced, never thrown on.
std::string to_json_text(const nlohmann::json& value);

} // namespace quillmarsh::shell
