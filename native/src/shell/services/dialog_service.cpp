// The dialog service: message, question and confirmation dialogs, and the file choosers for
// opening and saving. Each call is answered when the user has chosen.
#include "shell/services/service_table.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quillmarsh::shell {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

enum class DialogKind { Message, Ask, Confirm, Open, Save };

struct DialogState {
    ReplyChannel reply;
    DialogKind kind;
    bool multiple = false;
};

void on_dialog_response_cb(GtkDialog* dialog, gint response, gpointer user_data) {
    auto* state = static_cast<DialogState*>(user_data);
    json result = nullptr;
    switch (state->kind) {
    case DialogKind::Message:
        break;
    case DialogKind::Ask:
        result = response == GTK_RESPONSE_YES;
        break;
    case DialogKind::Confirm:
        result = response == GTK_RESPONSE_OK;
        break;
    case DialogKind::Open:
    case DialogKind::Save:
        if (response == GTK_RESPONSE_ACCEPT) {
            GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
            json paths = json::array();
            for (GSList* item = files; item != nullptr; item = item->next) {
                paths.push_back(static_cast<const char*>(item->data));
            }
            g_slist_free_full(files, g_free);
            if (state->multiple) {
                result = paths;
            } else if (!paths.empty()) {
                result = paths.front();
            }
        }
        break;
    }
    state->reply(CommandReply{true, to_json_text(result)});
    gtk_widget_destroy(GTK_WIDGET(dialog)); // frees `state` with the handler
}

void free_dialog_state(gpointer data, GClosure*) {
    std::unique_ptr<DialogState> owned(static_cast<DialogState*>(data));
}

// An optional text argument of the call, `fallback` when absent or null.
ErrorOr<std::string> text_or(ServiceCall& call, std::string_view key, std::string_view fallback) {
    QM_TRY_ASSIGN(const std::optional<std::string> text,
                  decode_optional_string(argument(call, key)));
    return text.value_or(std::string(fallback));
}

void show_dialog(ServiceCall& call, GtkWidget* dialog, const std::optional<std::string>& title,
                 DialogKind kind, bool multiple = false) {
    auto state = std::make_unique<DialogState>(DialogState{call.reply, kind, multiple});
    if (title) {
        gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
    }
    g_signal_connect_data(dialog, "response", G_CALLBACK(on_dialog_response_cb), state.release(),
                          free_dialog_state, GConnectFlags{});
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_widget_show(dialog);
}

// One file filter of the chooser: its name and the extensions it shows.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// The call's "filters", each {name, extensions}, both optional.
ErrorOr<std::vector<FileFilter>> filters_of(ServiceCall& call) {
    QM_TRY_ASSIGN(const std::optional<std::vector<CallArguments>> entries,
                  decode_optional_object_list(argument(call, "filters")));
    std::vector<FileFilter> filters;
    for (std::size_t i = 0; entries && i < entries->size(); ++i) {
        // A refusal names the entry: "filters[1].name".
        const std::string within = "filters[" + std::to_string(i) + "]";
        const CallArguments& entry = (*entries)[i];
        QM_TRY_ASSIGN(const std::optional<std::string> name,
                      decode_optional_string(argument_in(call, entry, within, "name")));
        QM_TRY_ASSIGN(std::optional<std::vector<std::string>> extensions,
                      decode_optional_string_list(argument_in(call, entry, within, "extensions")));
        filters.push_back({name.value_or(std::string()),
                           std::move(extensions).value_or(std::vector<std::string>())});
    }
    return filters;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const FileFilter& shown : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, shown.name.c_str());
        for (const std::string& extension : shown.extensions) {
            gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// What a message dialog shows: its title, its text and kind, and its buttons, each a response
// and its label, in order.
struct MessageDialog {
    std::optional<std::string> title;
    std::string text;
    std::string kind;
    std::vector<std::pair<int, std::string>> buttons;
};

// The buttons of each kind of message dialog: the key of each label, its default and its
// response; the last one is the affirmative answer, which Enter takes.
struct ButtonRow {
    std::string_view key;
    std::string_view fallback;
    int response;
};
constexpr ButtonRow kMessageButtons[] = {{"okLabel", "_OK", GTK_RESPONSE_OK}};
constexpr ButtonRow kAskButtons[] = {{"noLabel", "_No", GTK_RESPONSE_NO},
                                     {"yesLabel", "_Yes", GTK_RESPONSE_YES}};
constexpr ButtonRow kConfirmButtons[] = {{"cancelLabel", "_Cancel", GTK_RESPONSE_CANCEL},
                                         {"okLabel", "_OK", GTK_RESPONSE_OK}};

ErrorOr<MessageDialog> message_dialog_of(ServiceCall& call) {
    using Rows = std::span<const ButtonRow>;
    const Rows rows = call.command == "message" ? Rows(kMessageButtons)
                      : call.command == "ask"   ? Rows(kAskButtons)
                                                : Rows(kConfirmButtons);
    MessageDialog shown;
    QM_TRY_ASSIGN(shown.title, decode_optional_string(argument(call, "title")));
    QM_TRY_ASSIGN(shown.text, text_or(call, "message", ""));
    QM_TRY_ASSIGN(shown.kind, text_or(call, "kind", "info"));
    for (const ButtonRow& row : rows) {
        QM_TRY_ASSIGN(std::string label, text_or(call, row.key, row.fallback));
        shown.buttons.emplace_back(row.response, std::move(label));
    }
    return shown;
}

// "message", "ask" and "confirm": a message dialog whose buttons answer the call.
void message_dialog(ServiceCall& call) {
    ErrorOr<MessageDialog> read = message_dialog_of(call);
    if (read.is_error()) {
        reply_error(call, read.error());
        return;
    }
    const MessageDialog& shown = read.value();
    const auto& command = call.command;
    const GtkMessageType type = shown.kind == "warning" ? GTK_MESSAGE_WARNING
                                : shown.kind == "error" ? GTK_MESSAGE_ERROR
                                : command == "message"  ? GTK_MESSAGE_INFO
                                                        : GTK_MESSAGE_QUESTION;
    GtkWidget* dialog =
        gtk_message_dialog_new(call.window.gtk_window(), GTK_DIALOG_DESTROY_WITH_PARENT, type,
                               GTK_BUTTONS_NONE, "%s", shown.text.c_str());
    for (const auto& [response, label] : shown.buttons) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), label.c_str(), response);
    }
    // Enter takes the affirmative answer; Escape or closing the dialog the negative one.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), shown.buttons.back().first);
    show_dialog(call, dialog, shown.title,
                command == "message" ? DialogKind::Message
                : command == "ask"   ? DialogKind::Ask
                                     : DialogKind::Confirm);
}

// What a file chooser shows: its title, whether it chooses folders or several files, the path
// it starts at and its filters.
struct FileDialog {
    std::optional<std::string> title;
    bool directory = false;
    bool multiple = false;
    std::optional<std::string> default_path;
    std::vector<FileFilter> filters;
};

ErrorOr<FileDialog> file_dialog_of(ServiceCall& call) {
    FileDialog shown;
    QM_TRY_ASSIGN(shown.title, decode_optional_string(argument(call, "title")));
    if (call.command == "open") { // a save dialog chooses one file, never a folder
        QM_TRY_ASSIGN(shown.directory, flag(argument(call, "directory"), false));
        QM_TRY_ASSIGN(shown.multiple, flag(argument(call, "multiple"), false));
    }
    QM_TRY_ASSIGN(shown.default_path, decode_optional_string(argument(call, "defaultPath")));
    QM_TRY_ASSIGN(shown.filters, filters_of(call));
    return shown;
}

// "open" and "save": a file chooser whose chosen path or paths answer the call.
void file_dialog(ServiceCall& call) {
    ErrorOr<FileDialog> read = file_dialog_of(call);
    if (read.is_error()) {
        reply_error(call, read.error());
        return;
    }
    const FileDialog& shown = read.value();
    const bool open = call.command == "open";
    const bool directory = shown.directory;
    const bool multiple = shown.multiple;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        nullptr, call.window.gtk_window(),
        !open       ? GTK_FILE_CHOOSER_ACTION_SAVE
        : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                    : GTK_FILE_CHOOSER_ACTION_OPEN,
        "_Cancel", GTK_RESPONSE_CANCEL, open ? "_Open" : "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (shown.default_path) {
        const fs::path default_path(*shown.default_path);
        std::error_code unreadable; // a path whose kind cannot be read is taken for a file's
        if (!open && !fs::is_directory(default_path, unreadable)) {
            gtk_file_chooser_set_current_folder(chooser, default_path.parent_path().c_str());
            gtk_file_chooser_set_current_name(chooser, default_path.filename().c_str());
        } else {
            gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
        }
    }
    add_filters(chooser, shown.filters);
    show_dialog(call, dialog, shown.title, open ? DialogKind::Open : DialogKind::Save, multiple);
}

constexpr std::array<ServiceCommand<ServiceCall>, 5> kDialogCommands{{
    {"message", message_dialog},
    {"ask", message_dialog},
    {"confirm", message_dialog},
    {"open", file_dialog},
    {"save", file_dialog},
}};

} // namespace

Service dialog_service() {
    return {"dialog", [](ServiceCall& call) { run_service_command(kDialogCommands, call); }};
}

} // namespace quillmarsh::shell
