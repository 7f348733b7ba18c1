// The dialog service: message, question and confirmation dialogs, and the file choosers for
// opening and saving. Each call is answered when the user has chosen.
#include "shell/services/service_table.h"

#include <array>
#include <filesystem>
#include <memory>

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

void show_dialog(ServiceCall& call, GtkWidget* dialog, DialogKind kind, bool multiple = false) {
    auto state = std::make_unique<DialogState>(DialogState{call.reply, kind, multiple});
    if (const auto title = text_arg(call.args, "title")) {
        gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
    }
    g_signal_connect_data(dialog, "response", G_CALLBACK(on_dialog_response_cb), state.release(),
                          free_dialog_state, GConnectFlags{});
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_widget_show(dialog);
}

void add_filters(GtkFileChooser* chooser, const json& args) {
    const auto filters = args.find("filters");
    if (filters == args.end() || !filters->is_array()) {
        return;
    }
    for (const auto& entry : *filters) {
        if (!entry.is_object()) {
            continue;
        }
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, entry.value("name", std::string()).c_str());
        for (const auto& extension : entry.value("extensions", json::array())) {
            if (extension.is_string()) {
                gtk_file_filter_add_pattern(filter, ("*." + extension.get<std::string>()).c_str());
            }
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// "message", "ask" and "confirm": a message dialog whose buttons answer the call.
void message_dialog(ServiceCall& call) {
    const auto& command = call.command;
    const auto text = text_arg(call.args, "message").value_or("");
    const auto kind_text = text_arg(call.args, "kind").value_or("info");
    const GtkMessageType type = kind_text == "warning" ? GTK_MESSAGE_WARNING
                                : kind_text == "error" ? GTK_MESSAGE_ERROR
                                : command == "message" ? GTK_MESSAGE_INFO
                                                       : GTK_MESSAGE_QUESTION;
    GtkWidget* dialog =
        gtk_message_dialog_new(call.window.gtk_window(), GTK_DIALOG_DESTROY_WITH_PARENT, type,
                               GTK_BUTTONS_NONE, "%s", text.c_str());
    const auto add = [&](const char* key, const char* fallback, int response) {
        const auto label = text_arg(call.args, key).value_or(fallback);
        gtk_dialog_add_button(GTK_DIALOG(dialog), label.c_str(), response);
    };
    // Enter takes the affirmative answer; Escape or closing the dialog the negative one.
    if (command == "message") {
        add("okLabel", "_OK", GTK_RESPONSE_OK);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        show_dialog(call, dialog, DialogKind::Message);
    } else if (command == "ask") {
        add("noLabel", "_No", GTK_RESPONSE_NO);
        add("yesLabel", "_Yes", GTK_RESPONSE_YES);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
        show_dialog(call, dialog, DialogKind::Ask);
    } else {
        add("cancelLabel", "_Cancel", GTK_RESPONSE_CANCEL);
        add("okLabel", "_OK", GTK_RESPONSE_OK);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        show_dialog(call, dialog, DialogKind::Confirm);
    }
}

// "open" and "save": a file chooser whose chosen path or paths answer the call.
void file_dialog(ServiceCall& call) {
    const bool open = call.command == "open";
    const bool directory = open && bool_arg(call.args, "directory", false);
    const bool multiple = open && bool_arg(call.args, "multiple", false);
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        nullptr, call.window.gtk_window(),
        !open       ? GTK_FILE_CHOOSER_ACTION_SAVE
        : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                    : GTK_FILE_CHOOSER_ACTION_OPEN,
        "_Cancel", GTK_RESPONSE_CANCEL, open ? "_Open" : "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (const auto path = text_arg(call.args, "defaultPath")) {
        const fs::path default_path(*path);
        if (!open && !fs::is_directory(default_path)) {
            gtk_file_chooser_set_current_folder(chooser, default_path.parent_path().c_str());
            gtk_file_chooser_set_current_name(chooser, default_path.filename().c_str());
        } else {
            gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
        }
    }
    add_filters(chooser, call.args);
    show_dialog(call, dialog, open ? DialogKind::Open : DialogKind::Save, multiple);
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
