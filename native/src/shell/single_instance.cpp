// The session-bus side of one process per data folder: the holder's GApplication and a later
// start's call of its org.freedesktop.Application "Activate" method.
//
// The holder uses a plain GApplication and never runs it: it only registers, so that the bus
// name and the object are there while GTK's own main loop runs. The program name and the
// window class stay what the shell set (a GtkApplication or g_application_run would change
// them). A later start calls "Activate" itself, rather than registering as a launcher, so that
// it waits for the reply for a bounded time: a holder busy with a long command (a backup of a
// large store) gets the dialog instead of a start that hangs.
#include "shell/single_instance.h"

#include "app/instance_lock.h"
#include "shell/application.h"
#include "shell/gobject_ptr.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <iostream>
#include <system_error>
#include <utility>

namespace quillmarsh::shell {

namespace {

// How long a later start waits for the holder to answer before it tells the user instead.
constexpr int kActivateTimeoutMs = 10'000;

struct Activation {
    GObjectPtr<GApplication> application;
    App* app = nullptr;
    std::string label;
};

Activation& activation() {
    static Activation state;
    return state;
}

void on_activate_cb(GApplication* application, gpointer /*user_data*/) {
    g_assert(G_IS_APPLICATION(application));
    const Activation& state = activation();
    if (state.app == nullptr) {
        return;
    }
    const Window* window = state.app->window(state.label);
    if (window != nullptr && window->gtk_window() != nullptr) {
        gtk_window_present(window->gtk_window());
    }
}

// GApplication's object path for an identifier: "/" and the identifier, "." as "/", "-" as "_".
std::string object_path(std::string id) {
    std::replace(id.begin(), id.end(), '.', '/');
    std::replace(id.begin(), id.end(), '-', '_');
    return "/" + id;
}

// Asks the holder to present its window. Answers whether it did so.
bool activate_holder(const std::string& id) {
    GError* raw_error = nullptr;
    auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    GErrorPtr bus_error(raw_error);
    if (!bus) {
        return false;
    }
    GVariant* no_platform_data = g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0);
    raw_error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), id.c_str(), object_path(id).c_str(), "org.freedesktop.Application", "Activate",
        g_variant_new_tuple(&no_platform_data, 1), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kActivateTimeoutMs, nullptr, &raw_error);
    GErrorPtr call_error(raw_error);
    if (reply == nullptr) {
        return false;
    }
    g_variant_unref(reply);
    return true;
}

void show_already_running_dialog(const AppContext& context, const std::string& message, int argc,
                                 char** argv) {
    // The same identity as the main window, so desktop shells file the dialog with the app.
    g_set_prgname(context.identifier.c_str());
    g_set_application_name(context.product_name.c_str());
    if (!gtk_init_check(&argc, &argv)) {
        return; // no display: standard error has said it
    }
    gdk_set_program_class(context.identifier.c_str());
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_OK, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), context.product_name.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

} // namespace

std::string instance_application_id(std::string_view identifier,
                                    const std::filesystem::path& data_dir) {
    // The lock is on the folder itself, so every spelling of its path must meet under one name.
    std::error_code ignored;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(data_dir, ignored);
    if (resolved.empty()) {
        resolved = data_dir;
    }
    const std::string& bytes = resolved.native();
    GCharPtr digest(g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
    return std::string(identifier) + ".f" + std::string(digest.get(), 16);
}

void answer_later_starts(std::string_view identifier, const std::filesystem::path& data_dir) {
    const std::string id = instance_application_id(identifier, data_dir);
    auto application = adopt(g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    g_signal_connect(application.get(), "activate", G_CALLBACK(on_activate_cb), nullptr);
    GError* raw_error = nullptr;
    const bool registered = g_application_register(application.get(), nullptr, &raw_error);
    GErrorPtr error(raw_error);
    if (!registered || g_application_get_is_remote(application.get())) {
        return; // the lock still guards the folder; later starts tell the user instead
    }
    activation().application = std::move(application);
}

void present_on_activation(App& app, std::string label) {
    activation().app = &app;
    activation().label = std::move(label);
}

void hand_over_to_running_instance(const AppContext& context, const std::filesystem::path& data_dir,
                                   const std::string& message, bool automation, int argc,
                                   char** argv) {
    if (activate_holder(instance_application_id(context.identifier, data_dir))) {
        return;
    }
    std::cerr << message << std::endl;
    if (!automation) {
        show_already_running_dialog(context, message, argc, argv);
    }
}

void warn_in_window(App& app, std::string_view label, const std::string& message) {
    const Window* window = app.window(label);
    GtkWindow* parent = window != nullptr ? window->gtk_window() : nullptr;
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                               GTK_BUTTONS_OK, "%s", message.c_str());
    if (parent != nullptr && gtk_window_get_title(parent) != nullptr) {
        gtk_window_set_title(GTK_WINDOW(dialog), gtk_window_get_title(parent));
    }
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

} // namespace quillmarsh::shell
