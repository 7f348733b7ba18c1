// The order of a window's input on its way to the page (see input_order.h).
#include "shell/input_order.h"

#include "shell/application.h"
#include "shell/scheme.h"

namespace quillmarsh::shell {

enum class InputOrder::Kind {
    Key,      // waits for pointer input before it; keys before it are in WebKit's key queue
    Returned, // a key an input method hands back, or our fence key: given before what waits
    Button,   // a press or release: waits for the keys before it
    Pointer,  // a move or a crossing
    Ordered,  // a focus change, or work to do after the input: waits for keys, starts nothing
    Scroll,   // waits only behind held events
    Other,    // passes at once
};

namespace {

// The fence keys: keys no keyboard sends (F13 to F24 without a hardware key code), one after
// the other, so that the answer for a fence let go earlier is known apart. bridge_script.js
// knows them by these marks and reports their DOM key code (124 for F13).
constexpr guint kFenceKeyCount = 12;
constexpr int kFirstFenceKeyCode = 124;

bool is_fence_key(const GdkEventKey& key) {
    return key.hardware_keycode == 0 && key.send_event && key.keyval >= GDK_KEY_F13 &&
           key.keyval < GDK_KEY_F13 + kFenceKeyCount;
}

// The mark that input methods which answer keys later (IBus, fcitx) put on the keys they hand
// back to GDK's queue, unused, and on the keys they make up themselves: bit 25 of the state.
constexpr guint kHandedBackMask = 1U << 25;

// The script whose answer tells that the pointer events sent before it have been handled. It
// runs in a world of its own, so the page never sees it.
constexpr const char* kPointerFenceScript = "0";
constexpr const char* kPointerFenceWorld = "quillmarsh-input";

// The script that tells how many key events the page has met (bridge_script.js counts them).
constexpr const char* kKeysSeenScript = "window.__QUILLMARSH_KEYS_SEEN__ ?? 0";

// How often a key fence that has not come back looks whether the page still handles keys.
constexpr guint kIdleProbeMs = InputOrder::kFenceIdleMs / 2;

// A probe of the page's key count, and the fence it was sent for.
struct Probe {
    std::weak_ptr<InputOrder*> order;
    unsigned round;
};

bool is_plain_press(const GdkEvent* event) {
    return event != nullptr && event->type == GDK_BUTTON_PRESS;
}

// Whether `next` is the double- or triple-press that GDK made of the plain press `press`.
bool is_companion(const GdkEvent* next, const GdkEvent* press) {
    return next != nullptr &&
           (next->type == GDK_2BUTTON_PRESS || next->type == GDK_3BUTTON_PRESS) &&
           next->button.button == press->button.button && next->button.time == press->button.time;
}

} // namespace

InputOrder::Kind InputOrder::kind_of(const GdkEvent* event) {
    switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
        return is_fence_key(event->key) || (event->key.state & kHandedBackMask) != 0
                   ? Kind::Returned
                   : Kind::Key;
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

InputOrder::InputOrder(GtkWindow* window, WebKitWebView* view) : m_window(window), m_view(view) {
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated_cb),
                     this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed_cb), this);
}

InputOrder::~InputOrder() {
    if (m_drain_source != 0) {
        g_source_remove(m_drain_source);
    }
    forget_widgets();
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
    if (kind == Kind::Returned) {
        pass(event, kind);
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
    if (kind == Kind::Key || (kind == Kind::Returned && !is_fence_key(event->key))) {
        m_keys_unfenced = !m_process_gone;
        m_last_key_time = event->key.time;
        if (kind == Kind::Returned) {
            ++m_keys_handed_back;
        }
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
        } else if (is_plain_press(next.event.get()) && !m_held.empty() &&
                   is_companion(m_held.front().event.get(), next.event.get())) {
            // WebKit would drop it, seeing its companion next in GDK's queue: the double- or
            // triple-press, next here, stands for it.
            continue;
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
    m_progress_at_probe.reset();
    // A sequence of the input method still open (or still on its way to an input method that
    // answers later) would take the fence key as its next key. A click or a focus change ends
    // it, as a GTK text field resets its input method at a click (WebKit would end it there too,
    // keeping what it shows as text): what the sequence had not made into text yet is dropped,
    // as the text field drops it. The reset reaches an input method that answers later behind
    // the keys before, and the fence key behind the reset.
    if (WebKitInputMethodContext* context = webkit_web_view_get_input_method_context(m_view)) {
        webkit_input_method_context_reset(context);
    }
    m_fence_key = (m_fence_key + 1) % kFenceKeyCount;
    GdkEvent* fence = gdk_event_new(GDK_KEY_PRESS);
    fence->key.window = GDK_WINDOW(g_object_ref(window));
    fence->key.send_event = TRUE;
    fence->key.time = m_last_key_time;
    fence->key.keyval = GDK_KEY_F13 + m_fence_key;
    GdkDisplay* display = gdk_window_get_display(window);
    gdk_event_set_device(fence, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    // The way the user's keys went, when it leads to the view: through GTK's key snoopers and
    // the view's input method, which may hold keys and hand them back later, so that the fence
    // comes behind them. A modal dialog of GTK's would take it on that way: then it goes to the
    // view directly, into WebKit's key queue behind the keys before.
    GtkWidget* grab = gtk_grab_get_current();
    if ((grab == nullptr || gtk_widget_get_toplevel(grab) == GTK_WIDGET(m_window)) &&
        gtk_window_get_focus(m_window) == GTK_WIDGET(m_view)) {
        gtk_main_do_event(fence);
    } else {
        gtk_widget_event(GTK_WIDGET(m_view), fence);
    }
    gdk_event_free(fence);
    if (m_fence == Fence::Keys) {
        schedule_idle_probe();
    }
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
        stop_idle_probe();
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

void InputOrder::key_fence_passed(int key_code) {
    if (key_code == kFirstFenceKeyCode + static_cast<int>(m_fence_key)) {
        fence_passed(Fence::Keys);
    }
}

// ---- the bound on a key fence -------------------------------------------------------------

void InputOrder::schedule_idle_probe() {
    m_idle_probe_source = g_timeout_add(kIdleProbeMs, on_idle_probe_cb, this);
}

void InputOrder::stop_idle_probe() {
    if (m_idle_probe_source != 0) {
        g_source_remove(m_idle_probe_source);
        m_idle_probe_source = 0;
    }
    ++m_probe_round; // an answer on its way no longer counts
}

gboolean InputOrder::on_idle_probe_cb(gpointer user_data) {
    auto* order = static_cast<InputOrder*>(user_data);
    order->m_idle_probe_source = 0;
    if (order->m_view == nullptr || order->m_fence != Fence::Keys) {
        return G_SOURCE_REMOVE;
    }
    webkit_web_view_evaluate_javascript(
        order->m_view, kKeysSeenScript, -1, nullptr, nullptr, nullptr, on_probe_done_cb,
        std::make_unique<Probe>(Probe{order->m_self, order->m_probe_round})
            .release()); // the callback owns it
    return G_SOURCE_REMOVE;
}

void InputOrder::on_probe_done_cb(GObject* view, GAsyncResult* result, gpointer user_data) {
    const std::unique_ptr<Probe> probe(static_cast<Probe*>(user_data));
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    const double seen =
        value != nullptr && jsc_value_is_number(value) ? jsc_value_to_double(value) : 0;
    if (value != nullptr) {
        g_object_unref(value);
    }
    g_clear_error(&error);
    const auto order = probe->order.lock();
    if (order && (*order)->m_probe_round == probe->round) {
        (*order)->idle_probe_answered(seen);
    }
}

// The page has answered, so it is not busy with an event; if neither it nor the input method
// has handled a key since the probe before, nothing is coming: the fence has been swallowed on
// its way (by an input method or a dialog), and what waits for it goes.
void InputOrder::idle_probe_answered(double keys_seen_by_page) {
    if (m_fence != Fence::Keys) {
        return;
    }
    const double progress = keys_seen_by_page + m_keys_handed_back;
    if (m_progress_at_probe == progress) {
        fence_passed(Fence::Keys);
        return;
    }
    m_progress_at_probe = progress;
    schedule_idle_probe();
}

// ---- the page's answers -------------------------------------------------------------------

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
    stop_idle_probe();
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
