// Closing a window while its page may hold changes that are not stored yet (a save failed, or
// is still on its way): the window stays until the page has said what it has not saved, after
// sending its failed saves again, and, when that is not nothing, until the user has chosen to
// close all the same.
#include "shell/application.h"

#include "shell/input_order.h"
#include "shell/scheme.h"

#include <memory>
#include <string>
#include <utility>

namespace quillmarsh::shell {

namespace {

// The page's side of the bridge answers this (see bridge_script.js), with the secret as the only
// argument, by what the page's own answer resolves with: a list of names.
constexpr const char* kCloseQuestion = "return await window.__QUILLMARSH_ASK_CLOSE__(secret);";

// How long the page may take to answer, from the request to close until the input given before
// it has reached the page, and again from the question to the answer (the page itself waits up
// to 2 s for the saves under way). A page that has not answered by then is not waited for: the
// user is asked whether to close all the same, so that a page that hangs never keeps the user
// and a slow one never loses what it has not stored.
constexpr guint kPageAnswerMs = 3000;

// The dialog names at most this many records, then how many more there are.
constexpr std::size_t kNamesShown = 10;

// The names in the page's answer; nothing when it is not a list.
std::optional<std::vector<std::string>> names_of(JSCValue* answer) {
    if (answer == nullptr || !jsc_value_is_array(answer)) {
        return std::nullopt;
    }
    auto length = adopt(jsc_value_object_get_property(answer, "length"));
    const auto count = length ? jsc_value_to_int32(length.get()) : 0;
    std::vector<std::string> names;
    for (gint32 index = 0; index < count; ++index) {
        auto item =
            adopt(jsc_value_object_get_property_at_index(answer, static_cast<guint>(index)));
        if (item && jsc_value_is_string(item.get())) {
            GCharPtr text(jsc_value_to_string(item.get()));
            names.emplace_back(text ? text.get() : "");
        }
    }
    return names;
}

void on_close_answer_cb(GObject* view, GAsyncResult* result, gpointer user_data) {
    const std::unique_ptr<std::weak_ptr<Window*>> asker(
        static_cast<std::weak_ptr<Window*>*>(user_data));
    GError* raw_error = nullptr;
    auto answer = adopt(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                              result, &raw_error));
    const GErrorPtr error(raw_error);
    // A page that failed to answer (not loaded, crashed, the question refused) is taken as one
    // with nothing to save, as before the page could be asked.
    if (const auto window = asker->lock()) {
        (*window)->page_answered_close(error ? std::nullopt : names_of(answer.get()));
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
    m_close_state = CloseState::Asking;
    const unsigned round = ++m_close_round;
    m_close_timeout = g_timeout_add(kPageAnswerMs, on_close_answer_late_cb, this);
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
    if (m_close_state == CloseState::Asking) {
        // The wait for the answer starts afresh now that the page is asked.
        if (m_close_timeout != 0) {
            g_source_remove(m_close_timeout);
        }
        m_close_timeout = g_timeout_add(kPageAnswerMs, on_close_answer_late_cb, this);
    }
    m_close_question = adopt(g_cancellable_new());
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "secret",
                          g_variant_new_string(m_app.bridge_secret().c_str()));
    webkit_web_view_call_async_javascript_function(
        m_view, kCloseQuestion, -1, g_variant_builder_end(&arguments), nullptr, nullptr,
        m_close_question.get(), on_close_answer_cb,
        std::make_unique<std::weak_ptr<Window*>>(m_self).release()); // the callback owns it
}

void Window::page_answered_close(std::optional<std::vector<std::string>> unsaved) {
    // The page may answer while the user is already asked because it was silent; the answer
    // still decides, unless the user has answered first.
    if (m_close_state != CloseState::Asking && m_close_state != CloseState::Confirming) {
        return;
    }
    const bool user_asked = m_close_state == CloseState::Confirming;
    stop_waiting_for_page();
    if (!unsaved || unsaved->empty() || m_window == nullptr) {
        dismiss_close_dialog();
        close_now();
        return;
    }
    if (!user_asked) {
        confirm_close("Not everything is saved",
                      listed(*unsaved) + "\nClosing now loses these changes.");
    }
}

void Window::page_silent_on_close() {
    m_close_timeout = 0;
    if (m_close_state != CloseState::Asking || m_window == nullptr) {
        return;
    }
    confirm_close("Not everything may be saved",
                  "The window could not learn in time whether all changes are stored.\n\n"
                  "Closing now may lose changes.");
}

void Window::confirm_close(const std::string& heading, const std::string& text) {
    m_close_state = CloseState::Confirming;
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
