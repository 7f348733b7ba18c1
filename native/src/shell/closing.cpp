// Closing a window while its page may hold changes that are not stored yet (a save failed, or
// is still on its way): the window stays until the page has said what it has not saved, after
// sending its failed saves again, and, when that is not nothing, until the user has chosen to
// close all the same. The question tells apart what closing loses (a save that failed) from
// what is still being saved, which the program goes on storing after the window has gone
// (`kExitDrainLimit`). A page that cannot answer is taken as one with nothing to save only
// while the command queue holds no call and knows of no failed save.
#include "shell/application.h"

#include "shell/input_order.h"
#include "shell/scheme.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

namespace quillmarsh::shell {

namespace {

// The page's side of the bridge answers this (see bridge_script.js), given the secret and how
// long it may take, by what the page's own answer resolves with: what closing loses and what is
// still being stored, as {unsaved: [names], saving: [names]}; a page that has set no answer of
// its own answers an empty list.
constexpr const char* kCloseQuestion =
    "return await window.__QUILLMARSH_ASK_CLOSE__(secret, waitMs);";

// How long a request to close may wait for the window's answer (the window goes, or the user is
// asked): from the request until the input given before it has reached the page, the page is
// asked, and it answers (it waits up to 2 s for the saves under way, and up to what is left of
// this time). A page that has not answered by then is not waited for: the user is asked whether
// to close all the same, so that a page that hangs never keeps the user and a slow one never
// loses what it has not stored.
constexpr guint kCloseAnswerMs = 3000;
// What the page is told to leave of that time for its answer to reach the window.
constexpr gint64 kAnswerTripMs = 500;

// The dialog names at most this many records, then how many more there are.
constexpr std::size_t kNamesShown = 10;

// What an answer of the page reaches its window through, with the request it answers.
struct CloseAsker {
    std::weak_ptr<Window*> window;
    unsigned round;
};

// The texts in `list`; nothing when it is not a list.
std::optional<std::vector<std::string>> strings_of(JSCValue* list) {
    if (list == nullptr || !jsc_value_is_array(list)) {
        return std::nullopt;
    }
    auto length = adopt(jsc_value_object_get_property(list, "length"));
    const auto count = length ? jsc_value_to_int32(length.get()) : 0;
    std::vector<std::string> names;
    for (gint32 index = 0; index < count; ++index) {
        auto item = adopt(jsc_value_object_get_property_at_index(list, static_cast<guint>(index)));
        if (item && jsc_value_is_string(item.get())) {
            GCharPtr text(jsc_value_to_string(item.get()));
            names.emplace_back(text ? text.get() : "");
        }
    }
    return names;
}

// The page's answer; nothing when it is neither of its two forms.
std::optional<Window::Unsaved> unsaved_of(JSCValue* answer) {
    if (answer == nullptr) {
        return std::nullopt;
    }
    if (jsc_value_is_array(answer)) {
        auto names = strings_of(answer);
        return Window::Unsaved{std::move(*names), {}};
    }
    if (!jsc_value_is_object(answer)) {
        return std::nullopt;
    }
    auto lost = strings_of(adopt(jsc_value_object_get_property(answer, "unsaved")).get());
    auto saving = strings_of(adopt(jsc_value_object_get_property(answer, "saving")).get());
    if (!lost || !saving) {
        return std::nullopt;
    }
    return Window::Unsaved{std::move(*lost), std::move(*saving)};
}

void on_close_answer_cb(GObject* view, GAsyncResult* result, gpointer user_data) {
    const std::unique_ptr<CloseAsker> asker(static_cast<CloseAsker*>(user_data));
    GError* raw_error = nullptr;
    auto answer = adopt(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                              result, &raw_error));
    const GErrorPtr error(raw_error);
    // A question cancelled, or one the page failed to answer (not loaded, crashed, refused),
    // comes back as an error.
    if (const auto window = asker->window.lock()) {
        (*window)->page_answered_close(asker->round,
                                       error ? std::nullopt : unsaved_of(answer.get()));
    }
}

gboolean on_close_answer_late_cb(gpointer user_data) {
    static_cast<Window*>(user_data)->page_silent_on_close();
    return G_SOURCE_REMOVE;
}

void on_close_dialog_response_cb(GtkDialog* dialog, gint response, gpointer user_data) {
    gtk_widget_destroy(GTK_WIDGET(dialog));
    static_cast<Window*>(user_data)->user_answered_close(response == GTK_RESPONSE_ACCEPT);
}

std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) {
        text += names[i] + "\n";
    }
    if (names.size() > kNamesShown) {
        text += "and " + std::to_string(names.size() - kNamesShown) + " more\n";
    }
    return text;
}

// The question's text: what closing loses, then what is still being stored and what happens to
// it (the program stores it before it ends, within its bound).
std::string question_text(const Window::Unsaved& unsaved) {
    std::string text;
    if (!unsaved.lost.empty()) {
        text += listed(unsaved.lost) + "\nClosing now loses these changes.";
    }
    if (!unsaved.saving.empty()) {
        if (!text.empty()) {
            text += "\n\n";
        }
        text += listed(unsaved.saving) +
                "\nThese changes are still being saved. If you close now, saving goes on for up "
                "to " +
                std::to_string(kExitDrainLimit.count()) + " seconds before the program ends.";
    }
    return text;
}

} // namespace

bool Window::close_requested() {
    switch (m_close_state) {
    case CloseState::Closing:
        return true;
    case CloseState::Asking:
    case CloseState::Confirming:
        return false; // the answer on its way decides
    case CloseState::Open:
        break;
    }
    if (m_view == nullptr || !is_app_uri(webkit_web_view_get_uri(m_view))) {
        m_close_state = CloseState::Closing;
        return true;
    }
    // Each request is a round of its own: what is left of an earlier one (its question, its
    // answer, its time-out) decides nothing now.
    m_close_state = CloseState::Asking;
    const unsigned round = ++m_close_round;
    m_close_deadline = g_get_monotonic_time() + gint64{kCloseAnswerMs} * 1000;
    m_close_timeout = g_timeout_add(kCloseAnswerMs, on_close_answer_late_cb, this);
    // The keys typed last must have reached the page, and gone on to be saved, before it can
    // tell what is not saved.
    m_input->after_input([self = std::weak_ptr<Window*>(m_self), round] {
        if (const auto window = self.lock(); window && (*window)->m_close_round == round) {
            (*window)->ask_page_to_close();
        }
    });
    return false;
}

void Window::ask_page_to_close() {
    if (m_close_state == CloseState::Open || m_close_state == CloseState::Closing ||
        m_view == nullptr) {
        return;
    }
    // The page answers within what is left of the request's time, less the answer's way back;
    // once the user is asked, its answer can still close the window.
    const gint64 left_ms = (m_close_deadline - g_get_monotonic_time()) / 1000 - kAnswerTripMs;
    const auto wait_ms = static_cast<gint32>(std::clamp<gint64>(left_ms, 0, kCloseAnswerMs));
    m_close_question = adopt(g_cancellable_new());
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "secret",
                          g_variant_new_string(m_app.bridge_secret().c_str()));
    g_variant_builder_add(&arguments, "{sv}", "waitMs", g_variant_new_int32(wait_ms));
    webkit_web_view_call_async_javascript_function(
        m_view, kCloseQuestion, -1, g_variant_builder_end(&arguments), nullptr, nullptr,
        m_close_question.get(), on_close_answer_cb,
        std::make_unique<CloseAsker>(CloseAsker{m_self, m_close_round})
            .release()); // the callback owns it
}

bool Window::commands_unsettled() const {
    const CommandQueue& queue = m_app.command_queue();
    return queue.unanswered() > 0 || queue.has_failed_save();
}

void Window::page_answered_close(unsigned round, std::optional<Unsaved> unsaved) {
    // The page may answer while the user is already asked because it was silent; the answer
    // still decides, unless the user has answered first or has asked to close again since.
    if (round != m_close_round ||
        (m_close_state != CloseState::Asking && m_close_state != CloseState::Confirming)) {
        return;
    }
    const bool user_asked = m_close_state == CloseState::Confirming;
    stop_waiting_for_page();
    if (!unsaved) {
        // A page that could not answer is taken as one with nothing to save only while the
        // commands know of nothing on its way to the store or failed there.
        if (commands_unsettled() && m_window != nullptr) {
            if (!user_asked) {
                confirm_close_unknown();
            }
            return;
        }
        unsaved.emplace();
    }
    if ((unsaved->lost.empty() && unsaved->saving.empty()) || m_window == nullptr) {
        dismiss_close_dialog();
        close_now();
        return;
    }
    if (!user_asked) {
        confirm_close("Not everything is saved", question_text(*unsaved));
    }
}

void Window::page_silent_on_close() {
    m_close_timeout = 0;
    if (m_close_state != CloseState::Asking || m_window == nullptr) {
        return;
    }
    confirm_close_unknown();
}

void Window::confirm_close_unknown() {
    confirm_close("Not everything may be saved",
                  "The window could not learn in time whether all changes are stored.\n\n"
                  "Closing now may lose changes.");
}

void Window::confirm_close(const std::string& heading, const std::string& text) {
    m_close_state = CloseState::Confirming;
    if (m_app.options().automation) {
        // What the user is asked, for the end-to-end tests, which cannot read a dialog's text.
        std::cerr << "close question: " << to_json_text({{"heading", heading}, {"text", text}})
                  << std::endl;
    }
    GtkWidget* dialog = gtk_message_dialog_new(
        m_window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", heading.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL, "Close _anyway",
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    gtk_window_set_title(GTK_WINDOW(dialog), "Not saved");
    g_signal_connect(dialog, "response", G_CALLBACK(on_close_dialog_response_cb), this);
    m_close_dialog = dialog;
    gtk_widget_show(dialog);
}

void Window::user_answered_close(bool close_anyway) {
    m_close_dialog = nullptr; // destroyed by its response
    if (m_close_state != CloseState::Confirming) {
        return;
    }
    stop_waiting_for_page();
    if (close_anyway) {
        close_now();
    } else {
        m_close_state = CloseState::Open;
    }
}

void Window::stop_waiting_for_page() {
    if (m_close_timeout != 0) {
        g_source_remove(m_close_timeout);
        m_close_timeout = 0;
    }
    if (m_close_question) {
        g_cancellable_cancel(m_close_question.get());
        m_close_question.reset();
    }
}

void Window::dismiss_close_dialog() {
    if (m_close_dialog != nullptr) {
        GtkWidget* dialog = std::exchange(m_close_dialog, nullptr);
        g_signal_handlers_disconnect_by_data(dialog, this);
        gtk_widget_destroy(dialog);
    }
}

void Window::close_now() {
    m_close_state = CloseState::Closing;
    if (m_window != nullptr) {
        gtk_widget_destroy(GTK_WIDGET(m_window));
    }
}

} // namespace quillmarsh::shell
