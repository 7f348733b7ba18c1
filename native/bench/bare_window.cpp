// The floor for the shell's start-up and memory figures: a bare WebKitGTK window of the same size
// with a default web context, showing a small HTML text and nothing else (no scheme handler, no
// bridge, no note store). shell_bench.py starts it beside the application.
//
//   quillmarsh_bare_window [--software-rendering]
//
// By default the view keeps WebKit's default hardware-acceleration policy; --software-rendering
// sets WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, the policy the application runs with, so the
// two can also be compared like for like.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

namespace {

constexpr const char* kPage = R"HTML(<!doctype html>
<html><body style="margin:0;font:16px sans-serif;background:#fff">
<div style="position:absolute;left:14px;top:12px;font-weight:700;font-size:18px">QuillMarsh</div>
</body></html>)HTML";

void on_destroy_cb(GtkWidget*, gpointer) {
    gtk_main_quit();
}

} // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        return 101;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bare WebKitGTK window");
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy_cb), nullptr);
    bool software_rendering = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--software-rendering") {
            software_rendering = true;
        }
    }
    GtkWidget* view = webkit_web_view_new();
    if (software_rendering) {
        webkit_settings_set_hardware_acceleration_policy(
            webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
