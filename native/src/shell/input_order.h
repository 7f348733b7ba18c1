// The user's input reaches a window's page in the order it was given.
//
// WebKit keeps key events and pointer events in two queues of its own and hands each queue's
// next event to the web process only once the page has handled the one before. While the page
// is slow to handle keys, a click given after the last key therefore reaches the page before
// that key: focus has moved by then, and the key lands in the next field or nowhere. So every
// input event of the window passes through an `InputOrder` on its way from GDK to GTK, and an
// event that could overtake earlier input of the other queue waits until that input has been
// handled:
// - A key passes at once, unless pointer input is still on its way to the page.
// - A button press or release, a focus change and the work of `after_input` pass only once
//   every key given before them has been handled. That is learned from a fence: a key of our
//   own (F13 to F24 in turn, with no hardware key code) sent the way the user's keys went, so
//   that it reaches WebKit's key queue behind them, through whatever input method holds keys on
//   the way. The page's side of the bridge (bridge_script.js) keeps it from the page's own
//   handlers and tells the shell which fence key has come, through `key_fence_passed`.
// - Pointer events (presses, releases, moves, crossings) pass one at a time: after each, a
//   script is run in the page, which the web process runs only after the events sent before
//   it; the next input waits for its answer.
// Events that wait are kept in their order (successive moves become the last one), and
// everything given after a waiting event waits behind it. Scrolling waits behind held events
// but needs no fence; other events pass at once.
//
// Nothing may wait for an event that may not come:
// - Keys that an input method hands back (IBus and fcitx answer keys later and put the ones they
//   do not use back into GDK's queue, marked) were given before anything that waits now: they
//   pass at once, and so does our own fence key when it comes back that way.
// - An input-method sequence still open (a dead key, Compose, Ctrl+Shift+U, a word being
//   composed) would take the fence key as its next key. A click or a focus change ends such a
//   sequence, as a GTK text field resets its input method at a click: the input method is reset
//   just before the fence, so the fence passes.
// - A fence that still has not come back once the page has stopped handling keys (it answers
//   a probe, and neither it nor the input method has handled a key since the probe before) is
//   let go: input waits at most `kFenceIdleMs` after the page is idle. Since the web process
//   handles key events and scripts one at a time in the order they were sent, and WebKit sends
//   the next queued key as soon as the page has handled one, a page that has met no key event
//   between two answers has none left to handle.
// - A crashed or reloaded web process answers nothing: whatever waits for it passes.
//
// GDK sends a plain press before each double- and triple-press, and WebKit drops that press by
// looking for its companion in GDK's queue. A press held here is no longer followed there by
// its companion, so it is dropped here when its companion is held right behind it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace quillmarsh::shell {

class InputOrder {
public:
    InputOrder(GtkWindow* window, WebKitWebView* view);
    InputOrder(const InputOrder&) = delete;
    InputOrder& operator=(const InputOrder&) = delete;
    ~InputOrder();

    // How long a key fence may stay out once the page is idle, at most (see above).
    static constexpr unsigned kFenceIdleMs = 400;

    // Whether `event` is input of this order's window.
    [[nodiscard]] bool owns(const GdkEvent* event) const;
    // Hands `event` on to GTK now, or keeps a copy until the input before it has been handled.
    void take(GdkEvent* event);
    // Runs `task` once all input given so far has been handled by the page (at once, when it
    // has). Dropped with the window.
    void after_input(std::function<void()> task);
    // The page has met the fence key whose DOM key code is `key_code`: every key before it has
    // been handled. A fence key other than the one awaited (one let go earlier) is ignored.
    void key_fence_passed(int key_code);
    // The window's widgets are gone: whatever is held is dropped and nothing waits any more.
    void forget_widgets();

private:
    struct EventFree {
        void operator()(GdkEvent* event) const { gdk_event_free(event); }
    };
    // An event on its way, or work to do once the input before it has been handled.
    struct Held {
        std::unique_ptr<GdkEvent, EventFree> event;
        std::function<void()> task;
    };
    enum class Fence { None, Keys, Pointer };

    // Hands on held events from the oldest until one has to wait for a fence.
    void drain();
    // What an event needs before it may reach the page, and what it starts when it does.
    enum class Kind;
    static Kind kind_of(const GdkEvent* event);
    // Whether input of `kind` may pass now; when it may not, the fence it waits for is on.
    bool may_pass(Kind kind);
    void pass(GdkEvent* event, Kind kind);
    void start_key_fence();
    void start_pointer_fence();
    void fence_passed(Fence fence);
    void schedule_drain();
    void schedule_idle_probe();
    void stop_idle_probe();
    void idle_probe_answered(double keys_seen_by_page);

    static void on_script_done_cb(GObject* view, GAsyncResult* result, gpointer user_data);
    static void on_probe_done_cb(GObject* view, GAsyncResult* result, gpointer user_data);
    static void on_web_process_terminated_cb(WebKitWebView*, WebKitWebProcessTerminationReason,
                                             gpointer user_data);
    static void on_load_changed_cb(WebKitWebView*, WebKitLoadEvent event, gpointer user_data);
    static gboolean on_drain_cb(gpointer user_data);
    static gboolean on_idle_probe_cb(gpointer user_data);

    GtkWindow* m_window;
    WebKitWebView* m_view;
    std::deque<Held> m_held;
    Fence m_fence = Fence::None;
    // Keys handed to WebKit since the last key fence passed.
    bool m_keys_unfenced = false;
    // The time of the last key handed on, which the fence key takes as its own.
    guint32 m_last_key_time = GDK_CURRENT_TIME;
    // Which of the fence keys was sent last (0 for F13 ... 11 for F24).
    unsigned m_fence_key = 0;
    // While a key fence is out: the keys the page and the input method had handled at the last
    // probe, and the timer or the probe on its way.
    std::optional<double> m_progress_at_probe;
    double m_keys_handed_back = 0;
    guint m_idle_probe_source = 0;
    unsigned m_probe_round = 0;
    // From a crash of the web process to the next document: WebKit drops input meanwhile, so
    // nothing can come back and nothing waits.
    bool m_process_gone = false;
    guint m_drain_source = 0;
    // What a late answer of the page reaches this order through, while it still exists.
    std::shared_ptr<InputOrder*> m_self = std::make_shared<InputOrder*>(this);
};

class App;

// From now on every event of GDK passes through the input order of the window it belongs to.
void route_input(App& app);

} // namespace quillmarsh::shell
