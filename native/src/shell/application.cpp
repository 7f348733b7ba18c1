// The application, its windows, the internal scheme and the command bridge.
#include "shell/application.h"

#include "database/database.h"
#include "lib/startup.h"
#include "shell/assets.h"

#include <libsoup/soup.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <utility>

namespace quillmarsh::shell {

namespace {

// ---- the command bridge -------------------------------------------------------------------

// The page's side of the bridge, run before any script of the page's own. The secret lets the
// native side tell this script's messages from those of any other document that can reach the
// handler (another frame has its own message handler object, but cannot read this closure).
//
// A result arrives as its JSON text in one string and is parsed here, once: far cheaper for a
// big reply than a JavaScript value built on the native side and copied across piece by piece.
constexpr std::string_view kBridgeScript = R"JS((() => {
  const handler = window.webkit.messageHandlers.quillmarsh;
  const secret = "@SECRET@";
  const parse = JSON.parse;
  const toValue = (text) => {
    try {
      return parse(text);
    } catch {
      throw new Error("The command's result is not valid JSON");
    }
  };
  const transport = Object.freeze({
    invoke(command, argsJson) {
      return handler.postMessage({
        secret,
        command: String(command),
        args: argsJson === undefined || argsJson === null ? "" : String(argsJson),
      }).then(toValue);
    },
  });
  Object.defineProperty(window, "__QUILLMARSH_TRANSPORT__", {
    value: transport, writable: false, configurable: false, enumerable: false,
  });
})();)JS";

constexpr std::string_view kForeignCallerMessage =
    "Calls are accepted only from the application's own page";

std::string random_secret() {
    std::random_device source;
    std::array<unsigned int, 4> words{};
    for (auto& word : words) {
        word = source();
    }
    std::string text;
    for (const auto word : words) {
        std::array<char, 9> hex{};
        std::snprintf(hex.data(), hex.size(), "%08x", word);
        text += hex.data();
    }
    return text;
}

std::string property_text(JSCValue* object, const char* name) {
    auto value = adopt(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get())) {
        return {};
    }
    GCharPtr text(jsc_value_to_string(value.get()));
    return text ? std::string(text.get()) : std::string();
}

// One reply of the bridge. The last copy of the channel that goes away unanswered answers with
// an error, so the page's promise always settles.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : m_reply(webkit_script_message_reply_ref(reply)), m_context(retain(context)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() {
        answer(CommandReply{false, "The command ended without a reply"});
        webkit_script_message_reply_unref(m_reply);
    }

    void answer(const CommandReply& reply) {
        if (m_answered) {
            return;
        }
        m_answered = true;
        if (!reply.ok) {
            webkit_script_message_reply_return_error_message(m_reply, reply.body.c_str());
            return;
        }
        // The page's side of the bridge parses the text (see kBridgeScript).
        auto text = adopt(jsc_value_new_string(m_context.get(), reply.body.c_str()));
        webkit_script_message_reply_return_value(m_reply, text.get());
    }

private:
    WebKitScriptMessageReply* m_reply;
    GObjectPtr<JSCContext> m_context;
    bool m_answered = false;
};

gboolean on_bridge_message_cb(WebKitUserContentManager*, JSCValue* message,
                              WebKitScriptMessageReply* reply, gpointer user_data) {
    auto* window = static_cast<Window*>(user_data);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    window->app().handle_bridge_message(
        *window, message, [pending](CommandReply answer) { pending->answer(answer); });
    return TRUE;
}

bool is_app_uri(const char* uri) {
    return uri != nullptr && std::string_view(uri).starts_with(std::string(kAppScheme) + ":");
}

// ---- the internal scheme ------------------------------------------------------------------

void finish_with_error(WebKitURISchemeRequest* request, const std::string& text) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, text.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void on_scheme_request_cb(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto* app = static_cast<const App*>(user_data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto served = serve_asset(*app->context().assets, path != nullptr ? path : "");
    if (!served) {
        finish_with_error(request, "The embedded page could not be decoded");
        return;
    }
    const std::string content_type(served->content_type);
    GBytesPtr bytes(g_bytes_new(served->bytes.data(), served->bytes.size()));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = adopt(webkit_uri_scheme_response_new(
        stream.get(), static_cast<gint64>(served->bytes.size())));
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    if (const auto& policy = app->context().content_security_policy; policy && !policy->empty()) {
        std::string value = *policy;
        for (const auto hash : app->context().assets->csp_hashes(served->key)) {
            value += "; script-src 'self' " + std::string(hash);
        }
        soup_message_headers_append(headers, "Content-Security-Policy", value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// ---- window and view signals ----------------------------------------------------------------

// The main frame and every frame stay on the app's own scheme (and blank documents); nothing
// the page does can navigate it to a foreign document. Links go through the new-window handler.
gboolean on_decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision,
                             WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        return FALSE;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view target = uri != nullptr ? uri : "";
    if (is_app_uri(uri) || target == "about:blank" || target == "about:srcdoc") {
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Native drops are refused (the shell takes no files dragged onto the window), while drags that
// start inside the view itself (the page's own drag and drop) go on to WebKit untouched.
// Unsetting the view's drag destination would break the page's own drops as well.
bool is_foreign_drag(GtkWidget* view, GdkDragContext* context) {
    return gtk_drag_get_source_widget(context) != view;
}

gboolean on_drag_motion_cb(GtkWidget* view, GdkDragContext* context, gint, gint, guint time,
                           gpointer) {
    if (!is_foreign_drag(view, context)) {
        return FALSE;
    }
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return TRUE;
}

gboolean on_drag_drop_cb(GtkWidget* view, GdkDragContext* context, gint, gint, guint time,
                         gpointer) {
    if (!is_foreign_drag(view, context)) {
        return FALSE;
    }
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
}

void on_drag_leave_cb(GtkWidget* view, GdkDragContext* context, guint, gpointer) {
    if (is_foreign_drag(view, context)) {
        g_signal_stop_emission_by_name(view, "drag-leave");
    }
}

// The page's alert() and confirm() become native dialogs, answered when the user closes them.
// Under automation WebKit's own dialogs stay, since WebDriver can only answer those.
void on_script_dialog_response_cb(GtkDialog* dialog, gint response, gpointer user_data) {
    auto* script_dialog = static_cast<WebKitScriptDialog*>(user_data);
    if (webkit_script_dialog_get_dialog_type(script_dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
        webkit_script_dialog_confirm_set_confirmed(script_dialog, response == GTK_RESPONSE_OK);
    }
    webkit_script_dialog_close(script_dialog);
    webkit_script_dialog_unref(script_dialog);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean on_script_dialog_cb(WebKitWebView* view, WebKitScriptDialog* script_dialog,
                             gpointer user_data) {
    const auto* window = static_cast<const Window*>(user_data);
    const auto type = webkit_script_dialog_get_dialog_type(script_dialog);
    if (window->app().options().automation ||
        (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM)) {
        return FALSE;
    }
    const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    GtkWidget* dialog = gtk_message_dialog_new(
        window->gtk_window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
        confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
        webkit_script_dialog_get_message(script_dialog));
    gtk_window_set_title(GTK_WINDOW(dialog), webkit_web_view_get_title(view) != nullptr
                                                 ? webkit_web_view_get_title(view)
                                                 : window->definition().title.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(on_script_dialog_response_cb),
                     webkit_script_dialog_ref(script_dialog));
    gtk_widget_show(dialog);
    return TRUE;
}

// WebDriver ends a session by closing the view; the window goes with it.
void on_view_close_cb(WebKitWebView*, gpointer user_data) {
    auto* window = static_cast<Window*>(user_data);
    if (window->gtk_window() != nullptr) {
        gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
    }
}

void on_window_destroy_cb(GtkWidget*, gpointer user_data) {
    auto* window = static_cast<Window*>(user_data);
    window->forget_widgets();
    for (const auto& other : window->app().windows()) {
        if (other->gtk_window() != nullptr) {
            return;
        }
    }
    gtk_main_quit();
}

WebKitWebView* on_automation_create_web_view_cb(WebKitAutomationSession*, gpointer user_data) {
    const auto* app = static_cast<const App*>(user_data);
    const Window* main = app->window("main");
    return main != nullptr ? main->webview() : nullptr;
}

void on_automation_started_cb(WebKitWebContext*, WebKitAutomationSession* session,
                              gpointer user_data) {
    const auto* app = static_cast<const App*>(user_data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, app->context().product_name.c_str());
    const auto& version = app->context().package.version;
    webkit_application_info_set_version(info, static_cast<guint64>(version.major),
                                        static_cast<guint64>(version.minor),
                                        static_cast<guint64>(version.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view_cb),
                     user_data);
}

} // namespace

std::string command_unavailable_message(std::string_view full_name) {
    return "Command " + std::string(full_name) + " is not available in this shell";
}

std::string to_json_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---- Window ---------------------------------------------------------------------------------

Window::Window(App& app, const WindowDefinition& definition)
    : m_app(app), m_definition(definition) {
    m_content = adopt(webkit_user_content_manager_new());
    const std::string script(kBridgeScript);
    std::string source = script.substr(0, script.find("@SECRET@")) + app.bridge_secret() +
                         script.substr(script.find("@SECRET@") + 8);
    WebKitUserScript* user_script = webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(m_content.get(), user_script);
    webkit_user_script_unref(user_script);
    webkit_user_content_manager_register_script_message_handler_with_reply(m_content.get(),
                                                                           "quillmarsh", nullptr);
    g_signal_connect(m_content.get(), "script-message-with-reply-received::quillmarsh",
                     G_CALLBACK(on_bridge_message_cb), this);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, definition.devtools);
    webkit_settings_set_enable_javascript(settings, !definition.javascript_disabled);
    // Every window.open() reaches the new-window handler, with or without a user gesture; the
    // handler never makes a window, so WebKit's pop-up blocking has nothing left to guard.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    // Software rendering: a notes editor draws text, lists and borders, which needs no GPU, and
    // without accelerated compositing the page paints sooner and the processes hold far less
    // memory (no GL context with its buffers, which on a machine without a GPU would be drawn in
    // software all the same, only more slowly). Under automation WebKit's default stays: the
    // WebDriver screenshot of WebKitGTK never completes for a view that does not composite.
    if (!app.options().automation) {
        webkit_settings_set_hardware_acceleration_policy(
            settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }

    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                            //
                                          "web-context", app.web_context(),                 //
                                          "user-content-manager", m_content.get(),          //
                                          "settings", settings,                             //
                                          "is-controlled-by-automation",                    //
                                          app.options().automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);

    g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy_cb), this);
    g_signal_connect(m_view, "script-dialog", G_CALLBACK(on_script_dialog_cb), this);
    g_signal_connect(m_view, "close", G_CALLBACK(on_view_close_cb), this);
    if (!definition.drag_drop_enabled) {
        g_signal_connect(m_view, "drag-motion", G_CALLBACK(on_drag_motion_cb), nullptr);
        g_signal_connect(m_view, "drag-drop", G_CALLBACK(on_drag_drop_cb), nullptr);
        g_signal_connect(m_view, "drag-leave", G_CALLBACK(on_drag_leave_cb), nullptr);
    }

    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(m_window, definition.title.c_str());
    gtk_window_set_default_size(m_window, static_cast<gint>(definition.width),
                                static_cast<gint>(definition.height));
    GdkGeometry hints{};
    int hint_mask = 0;
    if (definition.min_width || definition.min_height) {
        hints.min_width = static_cast<gint>(definition.min_width.value_or(0));
        hints.min_height = static_cast<gint>(definition.min_height.value_or(0));
        hint_mask |= GDK_HINT_MIN_SIZE;
    }
    if (definition.max_width || definition.max_height) {
        hints.max_width = static_cast<gint>(definition.max_width.value_or(G_MAXSHORT));
        hints.max_height = static_cast<gint>(definition.max_height.value_or(G_MAXSHORT));
        hint_mask |= GDK_HINT_MAX_SIZE;
    }
    if (hint_mask != 0) {
        gtk_window_set_geometry_hints(m_window, nullptr, &hints,
                                      static_cast<GdkWindowHints>(hint_mask));
    }
    if (definition.center) {
        gtk_window_set_position(m_window, GTK_WIN_POS_CENTER);
    } else if (definition.x && definition.y) {
        gtk_window_move(m_window, static_cast<gint>(*definition.x),
                        static_cast<gint>(*definition.y));
    }
    gtk_window_set_resizable(m_window, definition.resizable);
    gtk_window_set_decorated(m_window, definition.decorations);
    gtk_window_set_deletable(m_window, definition.closable);
    gtk_window_set_skip_taskbar_hint(m_window, definition.skip_taskbar);
    gtk_window_set_keep_above(m_window, definition.always_on_top);
    gtk_window_set_keep_below(m_window, definition.always_on_bottom);
    gtk_window_set_accept_focus(m_window, definition.focus);

    const auto& icon = app.context().default_window_icon;
    if (!icon.rgba.empty()) {
        // The pixels are a constant of the program, so the picture borrows them.
        m_icon = adopt(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                icon.width, icon.height, icon.width * 4, nullptr,
                                                nullptr));
        gtk_window_set_icon(m_window, m_icon.get());
        gtk_window_set_default_icon(m_icon.get());
    }

    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    g_signal_connect(m_window, "destroy", G_CALLBACK(on_window_destroy_cb), this);
    if (definition.maximized) {
        gtk_window_maximize(m_window);
    }
    if (definition.fullscreen) {
        gtk_window_fullscreen(m_window);
    }
    gtk_widget_show(GTK_WIDGET(m_view));
    if (definition.visible) {
        gtk_widget_show(GTK_WIDGET(m_window));
    }
}

Window::~Window() {
    if (m_window != nullptr) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_widget_destroy(GTK_WIDGET(m_window));
    }
}

void Window::forget_widgets() {
    m_window = nullptr;
    m_view = nullptr;
}

bool Window::with_webview(const std::function<void(WebKitWebView*)>& body) const {
    if (m_view == nullptr) {
        return false;
    }
    body(m_view);
    return true;
}

void Window::load_start_page() {
    if (m_view != nullptr) {
        const std::string uri = std::string(kAppOrigin) + "/" + m_definition.url;
        webkit_web_view_load_uri(m_view, uri.c_str());
    }
}

// ---- App ------------------------------------------------------------------------------------

App::App(AppContext context, std::vector<Service> services, SetupHook setup,
         CommandHandler handler, RunOptions options)
    : m_context(std::move(context)), m_setup(std::move(setup)), m_handler(std::move(handler)),
      m_options(options), m_secret(random_secret()) {
    for (auto& service : services) {
        auto name = service.name;
        m_services.insert_or_assign(std::move(name), std::move(service));
    }
}

App::~App() {
    m_windows.clear();
}

std::optional<std::filesystem::path> App::app_data_dir() const {
    return resolve_app_data_dir(m_context.identifier);
}

std::optional<std::filesystem::path> App::app_local_data_dir() const {
    return resolve_app_data_dir(m_context.identifier);
}

Window* App::window(std::string_view label) const {
    for (const auto& window : m_windows) {
        if (window->label() == label) {
            return window.get();
        }
    }
    return nullptr;
}

std::optional<std::string> App::run() {
    // Our own, ephemeral web context: the page keeps nothing in WebKit's storage (its data is in
    // the note store), and nothing is written under the user's folders in WebKit's name.
    m_web_context = adopt(webkit_web_context_new_ephemeral());
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_web_context.get());
    const std::string scheme(kAppScheme);
    webkit_web_context_register_uri_scheme(m_web_context.get(), scheme.c_str(),
                                           on_scheme_request_cb, this, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    if (m_options.automation) {
        webkit_web_context_set_automation_allowed(m_web_context.get(), TRUE);
        g_signal_connect(m_web_context.get(), "automation-started",
                         G_CALLBACK(on_automation_started_cb), this);
    }
    if (m_context.assets == nullptr) {
        return std::string("the application has no embedded page");
    }
    m_context.assets->setup();

    for (const auto& definition : m_context.windows) {
        m_windows.push_back(std::make_unique<Window>(*this, definition));
        if (m_windows.back()->webview() == nullptr) {
            return "the window \"" + definition.label + "\" could not be created";
        }
    }
    // The loads start before the setup hook so that the web process starts up while the note
    // store opens. Nothing of the page can reach us before the hook has ended: WebKit launches
    // the process here, but every answer of it (scheme requests, bridge messages) arrives as an
    // event of the main loop, which runs only from gtk_main() on.
    for (const auto& window : m_windows) {
        window->load_start_page();
    }
    if (m_setup) {
        m_setup(*this);
    }
    gtk_main();
    return std::nullopt;
}

void App::handle_bridge_message(Window& window, JSCValue* message, ReplyChannel reply) {
    WebKitWebView* view = window.webview();
    if (view == nullptr || !is_app_uri(webkit_web_view_get_uri(view)) ||
        !jsc_value_is_object(message) || property_text(message, "secret") != m_secret) {
        reply(CommandReply{false, std::string(kForeignCallerMessage)});
        return;
    }
    const std::string command = property_text(message, "command");
    auto args = adopt(jsc_value_object_get_property(message, "args"));
    CommandArgs command_args;
    if (args && jsc_value_is_typed_array(args.get())) {
        command_args.kind = CommandArgs::Kind::RawBytes;
    } else {
        command_args.json = property_text(message, "args");
    }

    if (command.starts_with("plugin:")) {
        call_service(window, command, command_args.json, reply);
        return;
    }
    CommandContext context{state<Database>(),
                           AppHandle{[identifier = m_context.identifier] {
                               return resolve_app_data_dir(identifier);
                           }}};
    bool handled = false;
    try {
        handled = m_handler && m_handler(command, command_args, context, reply);
    } catch (const std::exception& error) {
        reply(CommandReply{false, error.what()}); // the dispatcher throws nothing; be sure
        return;
    }
    if (!handled) {
        reply(CommandReply{false, command_not_found_message(command)});
    }
}

void App::call_service(Window& window, const std::string& full_name, std::string_view args_json,
                       const ReplyChannel& reply) {
    if (!m_context.permissions.allows(full_name, window.label(), true)) {
        reply(CommandReply{false, command_not_allowed_message(full_name)});
        return;
    }
    const std::string_view rest = std::string_view(full_name).substr(7);
    const auto bar = rest.find('|');
    const auto service = m_services.find(rest.substr(0, bar));
    if (bar == std::string_view::npos || service == m_services.end()) {
        reply(CommandReply{false, command_unavailable_message(full_name)});
        return;
    }
    nlohmann::json args = nlohmann::json::parse(args_json, nullptr, false);
    if (args_json.empty()) {
        args = nlohmann::json::object();
    }
    if (!args.is_object()) {
        reply(CommandReply{false, "The arguments of " + full_name + " must be a JSON object"});
        return;
    }
    ServiceCall call{*this, window, full_name, std::string(rest.substr(bar + 1)),
                     std::move(args), reply};
    // A service reads its arguments with the JSON library, which throws on a value of the wrong
    // type; nothing may unwind into GTK's C frames, so the call is rejected instead.
    try {
        service->second.handle(call);
    } catch (const std::exception& error) {
        reply(CommandReply{false, "Invalid arguments for " + full_name + ": " + error.what()});
    }
}

// ---- Builder --------------------------------------------------------------------------------

Builder& Builder::service(Service service) {
    m_services.push_back(std::move(service));
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    m_setup = std::move(hook);
    return *this;
}

Builder& Builder::command_handler(CommandHandler handler) {
    m_handler = std::move(handler);
    return *this;
}

Builder& Builder::options(RunOptions options) {
    m_options = options;
    return *this;
}

std::string Builder::run(AppContext context, int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        const char* display = gdk_get_display_arg_name();
        if (display == nullptr) {
            display = std::getenv("DISPLAY");
        }
        return std::string("Failed to run the application: cannot open display ") +
               (display != nullptr && display[0] != '\0' ? display : "(none set)");
    }
    auto services = core_services();
    for (auto& service : m_services) {
        services.push_back(std::move(service));
    }
    // The application lives until the process ends; it is never torn down (see below).
    static std::unique_ptr<App> app;
    app = std::make_unique<App>(std::move(context), std::move(services), std::move(m_setup),
                                std::move(m_handler), m_options);
    if (auto error = app->run()) {
        return "Failed to run the application: " + *error;
    }
    // The loop has ended: the window was closed. The note store and the web context are left
    // to the end of the process, as everything built at start-up is.
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace quillmarsh::shell
