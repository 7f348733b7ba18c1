// The F1 and new-window handlers' logic; the shell connects them to the web view's key and
// new-window signals and supplies the real key sender and address opener.
#include "app/webview_handlers.h"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

namespace quillmarsh {

std::atomic<bool> F1_RESEND_PENDING{false};

bool start_detached_thread(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::exception&) {
        return false; // std::system_error: the system could not start another thread
    }
}

KeyDecision handle_accelerator_key(const AcceleratorKeyEvent* event, KeySender& sender,
                                   const ThreadStarter& start_thread) {
    if (event == nullptr || !event->is_f1) {
        return KeyDecision::PassOn;
    }
    // The test and the reset are two operations on purpose: a clearing thread that runs in
    // between also stores false, so the outcome is the same either way.
    if (F1_RESEND_PENDING.load(std::memory_order_seq_cst)) {
        F1_RESEND_PENDING.store(false, std::memory_order_seq_cst);
        return KeyDecision::Consumed;
    }
    const bool key_up =
        event->kind == KeyEventKind::KeyUp || event->kind == KeyEventKind::SystemKeyUp;
    F1_RESEND_PENDING.store(true, std::memory_order_seq_cst);
    sender.send_f1(key_up);
    (void)start_thread(clear_f1_resend_flag);
    return KeyDecision::Consumed;
}

void clear_f1_resend_flag() {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    F1_RESEND_PENDING.store(false, std::memory_order_seq_cst);
}

bool is_web_address(std::string_view uri) {
    return uri.starts_with("http://") || uri.starts_with("https://");
}

bool handle_new_window_request(const char* uri, std::ostream& out, UriOpener& opener) {
    if (uri == nullptr) {
        return false;
    }
    const std::string_view address(uri);
    out << "NewWindowRequested: " << address << '\n' << std::flush;
    out.clear(); // a closed standard output must not stop the handler
    if (is_web_address(address)) {
        opener.open(address);
    }
    return true;
}

} // namespace quillmarsh
