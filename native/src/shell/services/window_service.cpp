// The window service: read-only queries of a window (title, size, position, state, monitors,
// theme) and the toggle of its maximized state.
#include "shell/services/service_table.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string_view>

namespace quillmarsh::shell {

namespace {

using nlohmann::json;

// One call of a window query, with what every query reads of its target window.
struct WindowCall {
    // The service's call, which receives the one reply.
    ServiceCall& call;
    Window& target;
    // Non-null here, since the call is only built after has_window accepted the target.
    GtkWindow* window;
    GtkWidget* widget;
    // Null while the window is not realized; size, position and current_monitor check it before
    // use.
    GdkWindow* gdk_window;
    GdkDisplay* display;
    // The widget's scale factor, which multiplies logical sizes and positions into device pixels.
    int scale;
};

// A null monitor answers JSON null; geometry is scaled by the monitor's own factor: 1920 by 1080
// at scale 2 answers 3840 by 2160.
json monitor_json(GdkMonitor* monitor) {
    if (monitor == nullptr) {
        return nullptr;
    }
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    // The model string is the name; a monitor without one answers null.
    return {{"name", model != nullptr ? json(model) : json(nullptr)},
            {"size", size_json(area.width * scale, area.height * scale)},
            {"position", position_json(area.x * scale, area.y * scale)},
            {"scaleFactor", scale}};
}

GdkWindowState window_state(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    // A window with no GdkWindow answers the empty state, so every has_state query answers false.
    return gdk_window != nullptr ? gdk_window_get_state(gdk_window) : GdkWindowState{};
}

void title(WindowCall& w) {
    const char* text = gtk_window_get_title(w.window);
    // A window with no title answers the empty string.
    reply_ok(w.call, text != nullptr ? text : "");
}

// The allocation is the content area; "outer_size" uses the frame extents, decorations included,
// and falls back to the allocation while unrealized.
void size(WindowCall& w) {
    int width = gtk_widget_get_allocated_width(w.widget);
    int height = gtk_widget_get_allocated_height(w.widget);
    if (w.call.command == "outer_size" && w.gdk_window != nullptr) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(w.gdk_window, &frame);
        width = frame.width;
        height = frame.height;
    }
    reply_ok(w.call, size_json(width * w.scale, height * w.scale));
}

// "inner_position" is the origin of the window's contents, "outer_position" the frame's top-left
// corner; an unrealized window answers 0, 0.
void position(WindowCall& w) {
    int x = 0, y = 0;
    if (w.gdk_window != nullptr) {
        if (w.call.command == "inner_position") {
            gdk_window_get_origin(w.gdk_window, &x, &y);
        } else {
            GdkRectangle frame{};
            gdk_window_get_frame_extents(w.gdk_window, &frame);
            x = frame.x;
            y = frame.y;
        }
    }
    reply_ok(w.call, position_json(x * w.scale, y * w.scale));
}

// One handler per state bit, chosen at compile time by the table rows.
template <GdkWindowState State>
void has_state(WindowCall& w) {
    reply_ok(w.call, (window_state(w.window) & State) != 0);
}

void theme(WindowCall& w) {
    // Dark when the prefer-dark setting is on or the theme's name ends in "-dark", as in
    // "Adwaita-dark"; otherwise light.
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
                 "gtk-theme-name", &name, nullptr);
    // Takes ownership of the string that g_object_get allocated, freeing it when this scope ends.
    const GCharPtr theme_name(name);
    const bool dark = prefer_dark || (theme_name && g_str_has_suffix(theme_name.get(), "-dark"));
    reply_ok(w.call, dark ? "dark" : "light");
}

void cursor_position(WindowCall& w) {
    int x = 0, y = 0;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(w.display));
    if (pointer != nullptr) {
        // Display coordinates, scaled by the window's factor rather than by the monitor the
        // pointer is on; with no pointer device the answer is 0, 0.
        gdk_device_get_position(pointer, nullptr, &x, &y);
    }
    reply_ok(w.call, position_json(x * w.scale, y * w.scale));
}

void available_monitors(WindowCall& w) {
    json monitors = json::array();
    // One entry per monitor, in the display's index order.
    for (int i = 0; i < gdk_display_get_n_monitors(w.display); ++i) {
        monitors.push_back(monitor_json(gdk_display_get_monitor(w.display, i)));
    }
    reply_ok(w.call, monitors);
}

// A coordinate of the call in device pixels (0 when absent), as a whole number of them; one
// beyond what an int holds stands at its end.
ErrorOr<int> coordinate(const ServiceCall& call, std::string_view key) {
    QM_TRY_ASSIGN(const std::optional<double> value, decode_optional_number(argument(call, key)));
    // static_cast truncates toward zero after clamping: absent gives 0, -5.7 gives -5, and 3e10
    // gives the int maximum.
    return static_cast<int>(std::clamp(value.value_or(0.0),
                                       static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

ErrorOr<json> monitor_from_point(WindowCall& w) {
    QM_TRY_ASSIGN(const int x, coordinate(w.call, "x"));
    QM_TRY_ASSIGN(const int y, coordinate(w.call, "y"));
    // Device pixels are divided back into logical ones by the window's scale, truncating: x 3001
    // at scale 2 looks up 1500.
    return monitor_json(gdk_display_get_monitor_at_point(w.display, x / w.scale, y / w.scale));
}

void toggle_maximize(WindowCall& w) {
    // A non-resizable window is left as it is and still answered null.
    if (gtk_window_get_resizable(w.window)) {
        gtk_window_is_maximized(w.window) ? gtk_window_unmaximize(w.window)
                                          : gtk_window_maximize(w.window);
    }
    reply_ok(w.call, nullptr);
}

// The array's size must equal the row count, 25.
constexpr std::array<ServiceCommand<WindowCall>, 25> kWindowCommands{{
    {"title", title},
    {"inner_size", size},
    {"outer_size", size},
    {"inner_position", position},
    {"outer_position", position},
    {"is_always_on_top", has_state<GDK_WINDOW_STATE_ABOVE>},
    {"is_closable",
     [](WindowCall& w) { reply_ok(w.call, gtk_window_get_deletable(w.window) != FALSE); }},
    {"is_decorated",
     [](WindowCall& w) { reply_ok(w.call, gtk_window_get_decorated(w.window) != FALSE); }},
    {"is_enabled",
     [](WindowCall& w) { reply_ok(w.call, gtk_widget_is_sensitive(w.widget) != FALSE); }},
    {"is_focused",
     [](WindowCall& w) { reply_ok(w.call, gtk_window_is_active(w.window) != FALSE); }},
    {"is_fullscreen", has_state<GDK_WINDOW_STATE_FULLSCREEN>},
    {"is_maximizable",
     [](WindowCall& w) {
         // Requires both the definition's flag and that the window is resizable at the moment of
         // the call.
         reply_ok(w.call, w.target.definition().maximizable && gtk_window_get_resizable(w.window));
     }},
    {"is_maximized",
     [](WindowCall& w) { reply_ok(w.call, gtk_window_is_maximized(w.window) != FALSE); }},
    {"is_minimizable", [](WindowCall& w) { reply_ok(w.call, w.target.definition().minimizable); }},
    {"is_minimized", has_state<GDK_WINDOW_STATE_ICONIFIED>},
    {"is_resizable",
     [](WindowCall& w) { reply_ok(w.call, gtk_window_get_resizable(w.window) != FALSE); }},
    {"is_visible",
     [](WindowCall& w) { reply_ok(w.call, gtk_widget_is_visible(w.widget) != FALSE); }},
    {"scale_factor", [](WindowCall& w) { reply_ok(w.call, w.scale); }},
    {"theme", theme},
    {"cursor_position", cursor_position},
    {"current_monitor",
     [](WindowCall& w) {
         // An unrealized window answers null.
         reply_ok(w.call,
                  w.gdk_window != nullptr
                      ? monitor_json(gdk_display_get_monitor_at_window(w.display, w.gdk_window))
                      : json(nullptr));
     }},
    {"primary_monitor",
     [](WindowCall& w) {
         reply_ok(w.call, monitor_json(gdk_display_get_primary_monitor(w.display)));
     }},
    {"available_monitors", available_monitors},
    {"monitor_from_point", [](WindowCall& w) { reply(w.call, monitor_from_point(w)); }},
    {"internal_toggle_maximize", toggle_maximize},
}};

// Used both to filter the window list and to accept a call's target.
bool has_window(const Window& window) {
    return window.gtk_window() != nullptr;
}

void window_service_call(ServiceCall& call) {
    // Handled before any target lookup, so it needs no label and answers every listed window's
    // label.
    if (call.command == "get_all_windows") {
        reply_ok(call, list_windows(call.app, has_window,
                                    [](const Window& w) { return json(w.label()); }));
        return;
    }
    run_on_target<WindowCall>(call, kWindowCommands, has_window, "window not found",
                              [](ServiceCall& c, Window& target) {
                                  // Runs only after has_window passed, so the GTK window is
                                  // non-null.
                                  GtkWindow* window = target.gtk_window();
                                  GtkWidget* widget = GTK_WIDGET(window);
                                  return WindowCall{c,
                                                    target,
                                                    window,
                                                    widget,
                                                    gtk_widget_get_window(widget),
                                                    gtk_widget_get_display(widget),
                                                    gtk_widget_get_scale_factor(widget)};
                              });
}

} // namespace

Service window_service() {
    return {"window", window_service_call};
}

} // namespace quillmarsh::shell
