// The order of a window's input on its way to the page (see input_order.h).
#include "shell/input_order.h"

#include "shell/application.h"
#include "shell/scheme.h"

namespace quillmarsh::shell {

enum class InputOrder::Kind {
    Key,     // waits for pointer input before it; keys before it are in WebKit's key queue
    Pointer, // a button, a move or a crossing: waits for keys only if it is a button
    Button,
    Ordered, // a focus change, or work to do after the input: waits for keys, starts nothing
    Scroll,  // waits only behind held events
    Other,   // passes at once
};

InputOrder::Kind InputOrder::kind_of(const GdkEvent* event) {
    switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
        return Kind::Key;
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
        return Kind::Button;
    case GDK_MOTION_NOTIFY:
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
    case GDK_TOUCH_UPDATE:
        return Kind::Pointer;
    case GDK_FOCUS_CHANGE:
        return Kind::Ordered;
    case GDK_SCROLL:
    case GDK_TOUCHPAD_SWIPE:
    case GDK_TOUCHPAD_PINCH:
        return Kind::Scroll;
    default:
        return Kind::Other;
    }
}

namespace {

// The fence key: a key no keyboard sends (F24 without a hardware key code). bridge_script.js
// knows it by these marks.
constexpr guint kFenceKeyval = GDK_KEY_F24;

// The script whose answer tells that the pointer events sent before it have been handled. It
// runs in a world of its own, so the page never sees it.
constexpr const char* kPointerFenceScript = "0";
constexpr const char* kPointerFenceWorld = "quillmarsh-input";

} // namespace

InputOrder::InputOrder(GtkWindow* window, WebKitWebView* view) : m_window(window), m_view(view) {
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated_cb),
                     this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed_cb), this);
}

InputOrder::~InputOrder() {
    if (m_drain_source != 0) {
        g_source_remove(m_drain_source);
    }
    if (m_view != nullptr) {
        g_signal_handlers_disconnect_by_data(m_view, this);
    }
}

bool InputOrder::owns(const GdkEvent* event) const {
    if (m_window == nullptr || event->any.window == nullptr) {
        return false;
    }
    GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(m_window));
    return own != nullptr && gdk_window_get_toplevel(event->any.window) == own;
}

void InputOrder::take(GdkEvent* event) {
    const Kind kind = kind_of(event);
    if (kind == Kind::Other) {
        gtk_main_do_event(event);
        return;
    }
    if (m_fence == Fence::None && m_held.empty()) {
        if (may_pass(kind)) {
            pass(event, kind);
            return;
        }
    } else if (event->type == GDK_MOTION_NOTIFY && !m_held.empty() && m_held.back().event &&
               m_held.back().event->type == GDK_MOTION_NOTIFY &&
               m_held.back().event->motion.window == event->motion.window &&
               m_held.back().event->motion.state == event->motion.state) {
        // Successive moves while waiting: only where the pointer went matters.
        m_held.back().event.reset(gdk_event_copy(event));
        return;
    }
    m_held.push_back(Held{std::unique_ptr<GdkEvent, EventFree>(gdk_event_copy(event)), {}});
}

void InputOrder::after_input(std::function<void()> task) {
    m_held.push_back(Held{nullptr, std::move(task)});
    if (m_fence == Fence::None && m_held.size() == 1) {
        drain();
    }
}

bool InputOrder::may_pass(Kind kind) {
    if ((kind == Kind::Button || kind == Kind::Ordered) && m_keys_unfenced) {
        start_key_fence();
    }
    return m_fence == Fence::None;
}

void InputOrder::pass(GdkEvent* event, Kind kind) {
    gtk_main_do_event(event);
    if (kind == Kind::Key) {
        m_keys_unfenced = !m_process_gone;
    } else if ((kind == Kind::Button || kind == Kind::Pointer) && m_view != nullptr &&
               !m_process_gone) {
        start_pointer_fence();
    }
}

void InputOrder::drain() {
    while (m_fence == Fence::None && !m_held.empty()) {
        const Kind kind = m_held.front().task ? Kind::Ordered : kind_of(m_held.front().event.get());
        if (!may_pass(kind)) {
            return;
        }
        Held next = std::move(m_held.front());
        m_held.pop_front();
        // A task may close the window: what is held is then dropped, and the loop ends.
        if (next.task) {
            next.task();
        } else {
            pass(next.event.get(), kind);
        }
    }
}

void InputOrder::start_key_fence() {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window));
    // Only the app's own page answers the fence; any other document has nothing to keep.
    if (m_view == nullptr || window == nullptr || !is_app_uri(webkit_web_view_get_uri(m_view))) {
        m_keys_unfenced = false;
        return;
    }
    m_fence = Fence::Keys;
    GdkEvent* fence = gdk_event_new(GDK_KEY_PRESS);
    fence->key.window = GDK_WINDOW(g_object_ref(window));
    fence->key.send_event = TRUE;
    fence->key.time = GDK_CURRENT_TIME;
    fence->key.keyval = kFenceKeyval;
    GdkDisplay* display = gdk_window_get_display(window);
    gdk_event_set_device(fence, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    // Straight to the view, wherever GTK's focus is: WebKit queues it behind the keys before.
    gtk_widget_event(GTK_WIDGET(m_view), fence);
    gdk_event_free(fence);
}

void InputOrder::start_pointer_fence() {
    m_fence = Fence::Pointer;
    webkit_web_view_evaluate_javascript(
        m_view, kPointerFenceScript, -1, kPointerFenceWorld, nullptr, nullptr, on_script_done_cb,
        std::make_unique<std::weak_ptr<InputOrder*>>(m_self).release()); // the callback owns it
}

void InputOrder::fence_passed(Fence fence) {
    if (m_fence != fence) {
        return;
    }
    m_fence = Fence::None;
    if (fence == Fence::Keys) {
        m_keys_unfenced = false;
    }
    schedule_drain();
}

// Held events are handed on from the main loop, never from inside the handling of what let them
// go (the page's report of the fence key comes within WebKit's handling of a message).
void InputOrder::schedule_drain() {
    if (m_drain_source == 0) {
        m_drain_source = g_idle_add_full(G_PRIORITY_DEFAULT, on_drain_cb, this, nullptr);
    }
}

gboolean InputOrder::on_drain_cb(gpointer user_data) {
    auto* order = static_cast<InputOrder*>(user_data);
    order->m_drain_source = 0;
    order->drain();
    return G_SOURCE_REMOVE;
}

void InputOrder::key_fence_passed() {
    fence_passed(Fence::Keys);
}

void InputOrder::on_script_done_cb(GObject* view, GAsyncResult* result, gpointer user_data) {
    const std::unique_ptr<std::weak_ptr<InputOrder*>> weak(
        static_cast<std::weak_ptr<InputOrder*>*>(user_data));
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value != nullptr) {
        g_object_unref(value);
    }
    g_clear_error(&error);
    if (const auto order = weak->lock()) {
        (*order)->fence_passed(Fence::Pointer);
    }
}

// A web process that has gone hands nothing back: what waits for it passes.
void InputOrder::on_web_process_terminated_cb(WebKitWebView*, WebKitWebProcessTerminationReason,
                                              gpointer user_data) {
    auto* order = static_cast<InputOrder*>(user_data);
    order->m_process_gone = true;
    order->m_keys_unfenced = false;
    if (order->m_fence != Fence::None) {
        order->fence_passed(order->m_fence);
    }
}

// A new document: the keys before it went to the old one, and a fence that the old one had not
// answered will not be answered.
void InputOrder::on_load_changed_cb(WebKitWebView*, WebKitLoadEvent event, gpointer user_data) {
    if (event == WEBKIT_LOAD_COMMITTED) {
        auto* order = static_cast<InputOrder*>(user_data);
        order->m_process_gone = false;
        order->m_keys_unfenced = false;
        order->fence_passed(Fence::Keys);
    }
}

void InputOrder::forget_widgets() {
    if (m_view != nullptr) {
        g_signal_handlers_disconnect_by_data(m_view, this);
    }
    m_held.clear();
    m_fence = Fence::None;
    m_keys_unfenced = false;
    m_window = nullptr;
    m_view = nullptr;
}

} // namespace quillmarsh::shell

namespace quillmarsh::shell {

namespace {

void on_gdk_event(GdkEvent* event, gpointer user_data) {
    const auto* app = static_cast<const App*>(user_data);
    for (const auto& window : app->windows()) {
        if (InputOrder* input = window->input(); input != nullptr && input->owns(event)) {
            input->take(event);
            return;
        }
    }
    gtk_main_do_event(event);
}

} // namespace

void route_input(App& app) {
    gdk_event_handler_set(on_gdk_event, &app, nullptr);
}

} // namespace quillmarsh::shell
