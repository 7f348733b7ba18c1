// GTK side of the F1 and new-window handlers.
//
// The view's key signals run before WebKit's own handling, so returning TRUE keeps a consumed
// key from the page. The F1 copy that the handler sends again is a synthetic key event put into
// GDK's queue, marked as sent: it arrives through the window like a typed key, finds the resend
// flag set and is consumed in turn. New-window requests (target=_blank links and window.open)
// all end in the view's "create" signal, which never gives WebKit a view to open.
#include "shell/webview_events.h"

#include "app/webview_handlers.h"
#include "shell/application.h"

#include <gtk/gtk.h>

#include <iostream>
#include <string>

namespace quillmarsh::shell {

namespace {

class GdkKeySender final : public KeySender {
public:
    explicit GdkKeySender(GtkWidget* view) : m_view(view) {}

    void send_f1(bool key_up) override {
        GtkWidget* toplevel = gtk_widget_get_toplevel(m_view);
        GdkWindow* window = gtk_widget_get_window(toplevel);
        if (window == nullptr) {
            return;
        }
        GdkDisplay* display = gdk_window_get_display(window);
        GdkEvent* event = gdk_event_new(key_up ? GDK_KEY_RELEASE : GDK_KEY_PRESS);
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = GDK_KEY_F1;
        GdkKeymapKey* keys = nullptr;
        gint n_keys = 0;
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_F1,
                                              &keys, &n_keys) &&
            n_keys > 0) {
            event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
            event->key.group = static_cast<guint8>(keys[0].group);
        }
        g_free(keys);
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        gdk_event_put(event);
        gdk_event_free(event);
    }

private:
    GtkWidget* m_view;
};

class GioUriOpener final : public UriOpener {
public:
    void open(std::string_view uri) override {
        const std::string address(uri);
        // Asynchronous: the browser is started without the main thread waiting for it; a
        // failure to open is not reported.
        g_app_info_launch_default_for_uri_async(address.c_str(), nullptr, nullptr, on_done,
                                                nullptr);
    }

private:
    static void on_done(GObject*, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
            g_clear_error(&error);
        }
    }
};

gboolean on_key_cb(GtkWidget* view, GdkEventKey* event, gpointer) {
    AcceleratorKeyEvent key;
    key.is_f1 = event->keyval == GDK_KEY_F1;
    const bool up = event->type == GDK_KEY_RELEASE;
    const bool alt = (event->state & GDK_MOD1_MASK) != 0;
    key.kind = alt ? (up ? KeyEventKind::SystemKeyUp : KeyEventKind::SystemKeyDown)
                   : (up ? KeyEventKind::KeyUp : KeyEventKind::KeyDown);
    GdkKeySender sender(view);
    return handle_accelerator_key(&key, sender) == KeyDecision::Consumed ? TRUE : FALSE;
}

GtkWidget* on_create_cb(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    const char* uri = nullptr;
    if (action != nullptr) {
        if (WebKitURIRequest* request = webkit_navigation_action_get_request(action)) {
            uri = webkit_uri_request_get_uri(request);
        }
    }
    GioUriOpener opener;
    (void)handle_new_window_request(uri, std::cout, opener);
    return nullptr; // never a new window
}

// Connects `handler` to `signal` of `instance` when the instance has that signal; otherwise the
// handler is skipped. (Connecting to a signal that is not there would warn on standard error.)
void connect_if_offered(gpointer instance, const char* signal, GCallback handler) {
    guint id = 0;
    GQuark detail = 0;
    if (G_IS_OBJECT(instance) &&
        g_signal_parse_name(signal, G_OBJECT_TYPE(instance), &id, &detail, FALSE)) {
        g_signal_connect(instance, signal, handler, nullptr);
    }
}

} // namespace

HandlerInstallation setup_webview_handlers(WebKitWebView* view) {
    connect_if_offered(view, "key-press-event", G_CALLBACK(on_key_cb));
    connect_if_offered(view, "key-release-event", G_CALLBACK(on_key_cb));
    if (!WEBKIT_IS_WEB_VIEW(view)) {
        return HandlerInstallation::WebViewUnreachable;
    }
    connect_if_offered(view, "create", G_CALLBACK(on_create_cb));
    return HandlerInstallation::Ran;
}

HandlerInstallation install_webview_handlers(const App& app, std::string_view label) {
    const Window* window = app.window(label);
    HandlerInstallation outcome = HandlerInstallation::RequestFailed;
    if (window != nullptr) {
        (void)window->with_webview(
            [&outcome](WebKitWebView* view) { outcome = setup_webview_handlers(view); });
    }
    return outcome;
}

} // namespace quillmarsh::shell
