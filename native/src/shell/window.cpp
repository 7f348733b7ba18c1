// A window of the application: its GTK window, its web view with its settings, and their
// signals.
#include "shell/application.h"

#include "commands/reply_parts.h"
#include "shell/bridge.h"
#include "shell/input_order.h"
#include "shell/scheme.h"

namespace quillmarsh::shell {

namespace {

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
        window->gtk_window(),
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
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

// A new document in the view: the old one's calls have ended with it, so the parts of its big
// replies that it had still to fetch are of no use any more.
void on_load_changed_cb(WebKitWebView*, WebKitLoadEvent event, gpointer user_data) {
    if (event == WEBKIT_LOAD_COMMITTED) {
        static_cast<Window*>(user_data)->reply_parts()->forget_all();
    }
}

// WebDriver ends a session by closing the view; the window goes with it.
void on_view_close_cb(WebKitWebView*, gpointer user_data) {
    auto* window = static_cast<Window*>(user_data);
    if (window->gtk_window() != nullptr) {
        gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
    }
}

// The user closes the window (its close button, or the window manager): the window may first
// have to ask its page whether everything is saved (closing.cpp).
gboolean on_window_delete_cb(GtkWidget*, GdkEvent*, gpointer user_data) {
    return static_cast<Window*>(user_data)->close_requested() ? FALSE : TRUE;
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

// The settings of a window's web view.
WebKitSettings* view_settings(const WindowDefinition& definition, bool automation) {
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
    if (!automation) {
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    return settings;
}

// The web view of `window`, with its signals connected.
WebKitWebView* new_web_view(Window& window, WebKitUserContentManager* content) {
    const App& app = window.app();
    const WindowDefinition& definition = window.definition();
    WebKitSettings* settings = view_settings(definition, app.options().automation);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,             //
                                              "web-context", app.web_context(), //
                                              "user-content-manager", content,  //
                                              "settings", settings,             //
                                              "is-controlled-by-automation",    //
                                              app.options().automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);

    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy_cb), &window);
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog_cb), &window);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close_cb), &window);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed_cb), &window);
    if (!definition.drag_drop_enabled) {
        g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion_cb), nullptr);
        g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop_cb), nullptr);
        g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave_cb), nullptr);
    }
    return view;
}

// The toplevel window of `definition`: its title, size, bounds, place and kind.
GtkWindow* new_gtk_window(const WindowDefinition& definition) {
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, definition.title.c_str());
    gtk_window_set_default_size(window, static_cast<gint>(definition.width),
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
        gtk_window_set_geometry_hints(window, nullptr, &hints,
                                      static_cast<GdkWindowHints>(hint_mask));
    }
    if (definition.center) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    } else if (definition.x && definition.y) {
        gtk_window_move(window, static_cast<gint>(*definition.x), static_cast<gint>(*definition.y));
    }
    gtk_window_set_resizable(window, definition.resizable);
    gtk_window_set_decorated(window, definition.decorations);
    gtk_window_set_deletable(window, definition.closable);
    gtk_window_set_skip_taskbar_hint(window, definition.skip_taskbar);
    gtk_window_set_keep_above(window, definition.always_on_top);
    gtk_window_set_keep_below(window, definition.always_on_bottom);
    gtk_window_set_accept_focus(window, definition.focus);
    return window;
}

// Sets the window's (and every later window's) default icon; the picture is kept by the caller.
GObjectPtr<GdkPixbuf> set_window_icon(GtkWindow* window, const IconPixels& icon) {
    GObjectPtr<GdkPixbuf> picture;
    if (!icon.rgba.empty()) {
        // The pixels are a constant of the program, so the picture borrows them.
        picture = adopt(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                 icon.width, icon.height, icon.width * 4, nullptr,
                                                 nullptr));
        gtk_window_set_icon(window, picture.get());
        gtk_window_set_default_icon(picture.get());
    }
    return picture;
}

} // namespace

Window::Window(App& app, const WindowDefinition& definition)
    : m_app(app), m_definition(definition), m_reply_parts(std::make_shared<ReplyPartStore>()) {
    m_content = bridge_content(*this);
    m_view = new_web_view(*this, m_content.get());
    m_window = new_gtk_window(m_definition);
    m_icon = set_window_icon(m_window, app.context().default_window_icon);

    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    m_input = std::make_unique<InputOrder>(m_window, m_view);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(on_window_delete_cb), this);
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
    m_input.reset();
    if (m_close_timeout != 0) {
        g_source_remove(m_close_timeout);
    }
    if (m_close_question) {
        g_cancellable_cancel(m_close_question.get());
    }
    if (m_window != nullptr) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_widget_destroy(GTK_WIDGET(m_window));
    }
}

void Window::forget_widgets() {
    m_input->forget_widgets();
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

} // namespace quillmarsh::shell
