// The logic of the two web-view event handlers of window "main", free of GTK and WebKit so it
// can be tested with fakes: the F1 key handler with its resend flag, and the handler of the
// page's requests to open a new window.
//
// F1: every F1 event is consumed. An F1 event that finds `F1_RESEND_PENDING` clear sets it,
// sends the same key again (down or up, as it came) and starts a thread that clears the flag
// after 200 ms; an F1 event that finds the flag set is taken for that resent copy and only
// clears it. Other keys pass untouched.
//
// Why send a key again when its copy is consumed too: the program's F1 handling is this exchange,
// kept as it is. Every F1 is kept from the page and from WebKit, so F1 does nothing there, and
// each press is answered by one copy of itself put back into the window's input, for whatever
// listens to the window's own key events. The flag is what ends the exchange: without it each
// copy would be sent again in turn, without end. The clearing thread bounds the cost of a copy
// that never comes back (the focus moved away): only an F1 within the next 200 ms is taken for it.
//
// New windows: the requested address is written to standard output as one line; addresses that
// begin with "http://" or "https://" (byte for byte, so not "HTTP://") are handed to the
// desktop's default handler without waiting; no request ever opens a window in the program.
#pragma once

#include <atomic>
#include <functional>
#include <ostream>
#include <string_view>

namespace quillmarsh {

// The resend flag: one byte, read with atomic loads and written only with sequentially
// consistent stores (never a read-modify-write; see handle_accelerator_key).
extern std::atomic<bool> F1_RESEND_PENDING;
static_assert(sizeof(std::atomic<bool>) == 1);
static_assert(std::atomic<bool>::is_always_lock_free);

// How a key event came: pressed or released, with or without Alt (a "system" key).
enum class KeyEventKind { KeyDown = 0, KeyUp = 1, SystemKeyDown = 2, SystemKeyUp = 3 };

struct AcceleratorKeyEvent {
    bool is_f1 = false;
    KeyEventKind kind = KeyEventKind::KeyDown;
};

// Puts one F1 key event into the window's input as if the user had typed it.
class KeySender {
public:
    virtual ~KeySender() = default;
    virtual void send_f1(bool key_up) = 0;
};

// Hands an address to the desktop's default handler for it; must not wait for the handler.
class UriOpener {
public:
    virtual ~UriOpener() = default;
    virtual void open(std::string_view uri) = 0;
};

// Starts a detached thread running `body`; answers false when no thread could be started.
using ThreadStarter = std::function<bool(std::function<void()> body)>;

// The default starter: a detached std::thread with the default stack size.
bool start_detached_thread(std::function<void()> body);

// Whether the event was consumed (the web view then sees nothing of it).
enum class KeyDecision { PassOn, Consumed };

// Handles one key press or release of window "main". `event` is null when the event carried
// nothing to read; it then passes on. When no clearing thread can be started, the flag stays set
// until the next F1 event clears it.
KeyDecision handle_accelerator_key(const AcceleratorKeyEvent* event, KeySender& sender,
                                   const ThreadStarter& start_thread = start_detached_thread);

// The clearing thread's whole body: waits 200 ms, then clears the flag whatever its value.
void clear_f1_resend_flag();

// Whether `uri` is opened in the default browser: it begins with "http://" or "https://".
bool is_web_address(std::string_view uri);

// Handles one request of the page to open `uri` (null when the request carried no address; it is
// then left alone). Writes "NewWindowRequested: <uri>" and a line end to `out`, flushed; a
// closed or failing stream is ignored. Answers whether the request was handled, which it always
// is when it carried an address: the web view must then open no window.
bool handle_new_window_request(const char* uri, std::ostream& out, UriOpener& opener);

} // namespace quillmarsh
