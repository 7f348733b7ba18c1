// The services that the shell offers to pages as "plugin:<service>|<command>" calls: its own
// core services (app information, window and web-view queries) and the file-system and dialog
// services that the program registers. A call reaches a service only after the permission set
// has allowed it (application.cpp). Commands that the set allows but this shell does not
// provide answer with an error naming them.
//
// The file-system service works only on the paths that the file-system scope admits
// (app/fs_scope.h).
#include "shell/application.h"

#include "app/fs_scope.h"
#include "commands/file_commands.h"
#include "system/file_descriptor.h"
#include "system/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <variant>

namespace quillmarsh::shell {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The value is sent as JSON text with the success flag set.
void reply_ok(ServiceCall& call, const json& value) {
    call.reply(CommandReply{true, to_json_text(value)});
}

// The text is sent as it is, not as JSON, with the success flag cleared.
void reply_error(ServiceCall& call, std::string text) {
    call.reply(CommandReply{false, std::move(text)});
}

// The message names the call by its full service and command name.
void reply_unavailable(ServiceCall& call) {
    reply_error(call, command_unavailable_message(call.full_name));
}

// An absent or non-text argument reads as missing: {"label": 3} is treated like no label at all.
std::optional<std::string> text_arg(const json& args, const char* key) {
    const auto found = args.find(key);
    if (found == args.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// Falls back when the key is absent or not a JSON boolean, so a text "true" yields `fallback`.
bool bool_arg(const json& args, const char* key, bool fallback) {
    const auto found = args.find(key);
    return found != args.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

// A static empty object keeps the returned reference valid; an `options` that is not an object
// counts as none.
const json& options_arg(const json& args) {
    static const json empty = json::object();
    const auto found = args.find("options");
    return found != args.end() && found->is_object() ? *found : empty;
}

// ---- app ------------------------------------------------------------------------------------

// The version of this shell layer itself, reported by the app service's shell-version query.
constexpr std::string_view kShellVersion = "0.1.0";

// Every answer comes from the application's context except the shell version; an unknown command
// is answered as unavailable.
void app_service_call(ServiceCall& call) {
    const auto& context = call.app.context();
    if (call.command == "name") {
        reply_ok(call, context.package.name);
    } else if (call.command == "version") {
        reply_ok(call, context.package.version.to_string());
    } else if (call.command == "identifier") {
        reply_ok(call, context.identifier);
    } else if (call.command == "shell_version") {
        reply_ok(call, kShellVersion);
    } else if (call.command == "bundle_type") {
        reply_ok(call, kBundleType);
    } else {
        reply_unavailable(call);
    }
}

// ---- window and webview -------------------------------------------------------------------

Window* target_window(ServiceCall& call) {
    // A `label` argument picks that window instead of the caller's; the callers treat a null
    // result as "not found".
    if (const auto label = text_arg(call.args, "label")) {
        return call.app.window(*label);
    }
    return &call.window;
}

json size_json(int width, int height) {
    return {{"width", width}, {"height", height}};
}

json position_json(int x, int y) {
    return {{"x", x}, {"y", y}};
}

// Sizes and positions are reported in device pixels: a 1920x1080 monitor area at scale 2 gives
// 3840x2160. A null monitor, or a monitor without a model, yields JSON null for that value.
json monitor_json(GdkMonitor* monitor) {
    if (monitor == nullptr) {
        return nullptr;
    }
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return {{"name", model != nullptr ? json(model) : json(nullptr)},
            {"size", size_json(area.width * scale, area.height * scale)},
            {"position", position_json(area.x * scale, area.y * scale)},
            {"scaleFactor", scale}};
}

// A window not yet realized has no GdkWindow; the empty state then makes every flag test below
// false.
GdkWindowState window_state(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk_window != nullptr ? gdk_window_get_state(gdk_window) : GdkWindowState{};
}

// Returns false for a command it does not know, so that the caller can answer it as unavailable.
// Sizes and positions are multiplied by the widget's scale factor.
bool window_query(ServiceCall& call, Window& target) {
    GtkWindow* window = target.gtk_window();
    GtkWidget* widget = GTK_WIDGET(window);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    GdkDisplay* display = gtk_widget_get_display(widget);
    const int scale = gtk_widget_get_scale_factor(widget);
    const auto& command = call.command;

    if (command == "title") {
        reply_ok(call, gtk_window_get_title(window) != nullptr ? gtk_window_get_title(window) : "");
    } else if (command == "inner_size" || command == "outer_size") {
        // The inner size is the widget's allocation; the outer size replaces it with the frame
        // extents, falling back to the allocation when the window is not realized.
        int width = gtk_widget_get_allocated_width(widget);
        int height = gtk_widget_get_allocated_height(widget);
        if (command == "outer_size" && gdk_window != nullptr) {
            GdkRectangle frame{};
            gdk_window_get_frame_extents(gdk_window, &frame);
            width = frame.width;
            height = frame.height;
        }
        reply_ok(call, size_json(width * scale, height * scale));
    } else if (command == "inner_position" || command == "outer_position") {
        // Both positions stay 0,0 while the window has no GdkWindow.
        int x = 0, y = 0;
        if (gdk_window != nullptr) {
            if (command == "inner_position") {
                gdk_window_get_origin(gdk_window, &x, &y);
            } else {
                GdkRectangle frame{};
                gdk_window_get_frame_extents(gdk_window, &frame);
                x = frame.x;
                y = frame.y;
            }
        }
        reply_ok(call, position_json(x * scale, y * scale));
    } else if (command == "is_always_on_top") {
        reply_ok(call, (window_state(window) & GDK_WINDOW_STATE_ABOVE) != 0);
    } else if (command == "is_closable") {
        reply_ok(call, gtk_window_get_deletable(window) != FALSE);
    } else if (command == "is_decorated") {
        reply_ok(call, gtk_window_get_decorated(window) != FALSE);
    } else if (command == "is_enabled") {
        reply_ok(call, gtk_widget_is_sensitive(widget) != FALSE);
    } else if (command == "is_focused") {
        reply_ok(call, gtk_window_is_active(window) != FALSE);
    } else if (command == "is_fullscreen") {
        reply_ok(call, (window_state(window) & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    } else if (command == "is_maximizable") {
        // Maximizable requires both the window definition's flag and a resizable window.
        reply_ok(call, target.definition().maximizable && gtk_window_get_resizable(window));
    } else if (command == "is_maximized") {
        reply_ok(call, gtk_window_is_maximized(window) != FALSE);
    } else if (command == "is_minimizable") {
        reply_ok(call, target.definition().minimizable);
    } else if (command == "is_minimized") {
        reply_ok(call, (window_state(window) & GDK_WINDOW_STATE_ICONIFIED) != 0);
    } else if (command == "is_resizable") {
        reply_ok(call, gtk_window_get_resizable(window) != FALSE);
    } else if (command == "is_visible") {
        reply_ok(call, gtk_widget_is_visible(widget) != FALSE);
    } else if (command == "scale_factor") {
        reply_ok(call, scale);
    } else if (command == "theme") {
        // Dark when the settings prefer a dark theme or the theme name ends in "-dark": a theme
        // named "Foo-dark" counts as dark even without the preference.
        gboolean prefer_dark = FALSE;
        gchar* name = nullptr;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                     &prefer_dark, "gtk-theme-name", &name, nullptr);
        const GCharPtr theme_name(name);
        const bool dark = prefer_dark || (theme_name && g_str_has_suffix(theme_name.get(), "-dark"));
        reply_ok(call, dark ? "dark" : "light");
    } else if (command == "cursor_position") {
        int x = 0, y = 0;
        // The pointer of the display's default seat, in screen coordinates scaled like the other
        // positions; 0,0 when the seat has no pointer.
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        if (pointer != nullptr) {
            gdk_device_get_position(pointer, nullptr, &x, &y);
        }
        reply_ok(call, position_json(x * scale, y * scale));
    } else if (command == "current_monitor") {
        reply_ok(call, gdk_window != nullptr
                           ? monitor_json(gdk_display_get_monitor_at_window(display, gdk_window))
                           : json(nullptr));
    } else if (command == "primary_monitor") {
        reply_ok(call, monitor_json(gdk_display_get_primary_monitor(display)));
    } else if (command == "available_monitors") {
        json monitors = json::array();
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
        }
        reply_ok(call, monitors);
    } else if (command == "monitor_from_point") {
        // The point arrives in device pixels and is divided by the scale to find the monitor: x
        // 3000 at scale 2 looks at 1500. A missing coordinate reads as 0.
        const auto x = call.args.value("x", 0.0);
        const auto y = call.args.value("y", 0.0);
        reply_ok(call, monitor_json(gdk_display_get_monitor_at_point(
                           display, static_cast<int>(x) / scale, static_cast<int>(y) / scale)));
    } else if (command == "internal_toggle_maximize") {
        // Only a resizable window is toggled, but the call succeeds either way.
        if (gtk_window_get_resizable(window)) {
            gtk_window_is_maximized(window) ? gtk_window_unmaximize(window)
                                            : gtk_window_maximize(window);
        }
        reply_ok(call, nullptr);
    } else {
        return false;
    }
    return true;
}

// Lists the labels of the windows that still have a GtkWindow; any other command works on one
// window and fails when that window is missing.
void window_service_call(ServiceCall& call) {
    if (call.command == "get_all_windows") {
        json labels = json::array();
        for (const auto& window : call.app.windows()) {
            if (window->gtk_window() != nullptr) {
                labels.push_back(window->label());
            }
        }
        reply_ok(call, labels);
        return;
    }
    Window* target = target_window(call);
    if (target == nullptr || target->gtk_window() == nullptr) {
        reply_error(call, "window not found");
        return;
    }
    if (!window_query(call, *target)) {
        reply_unavailable(call);
    }
}

// Each window's web view is reported under the window's own label, as both its label and its
// window label.
void webview_service_call(ServiceCall& call) {
    if (call.command == "get_all_webviews") {
        json views = json::array();
        for (const auto& window : call.app.windows()) {
            if (window->webview() != nullptr) {
                views.push_back({{"label", window->label()}, {"windowLabel", window->label()}});
            }
        }
        reply_ok(call, views);
        return;
    }
    Window* target = target_window(call);
    if (target == nullptr || target->webview() == nullptr) {
        reply_error(call, "webview not found");
        return;
    }
    GtkWidget* view = GTK_WIDGET(target->webview());
    const int scale = gtk_widget_get_scale_factor(view);
    GtkAllocation area{};
    // The allocation is relative to the view's parent, so the reported position is the view's
    // offset inside the window, not on screen.
    gtk_widget_get_allocation(view, &area);
    if (call.command == "webview_size") {
        reply_ok(call, size_json(area.width * scale, area.height * scale));
    } else if (call.command == "webview_position") {
        reply_ok(call, position_json(area.x * scale, area.y * scale));
    } else if (call.command == "internal_toggle_devtools") {
        // The inspector opens or closes only when the window's definition allows devtools: it
        // closes when its view exists and is mapped, and shows otherwise. The reply is null in
        // every case.
        if (target->definition().devtools) {
            WebKitWebInspector* inspector = webkit_web_view_get_inspector(target->webview());
            webkit_web_inspector_get_web_view(inspector) != nullptr &&
                    gtk_widget_get_mapped(GTK_WIDGET(webkit_web_inspector_get_web_view(inspector)))
                ? webkit_web_inspector_close(inspector)
                : webkit_web_inspector_show(inspector);
        }
        reply_ok(call, nullptr);
    } else {
        reply_unavailable(call);
    }
}

// ---- fs -------------------------------------------------------------------------------------

struct FsError {
    // Wraps the error text so that the variant keeps it apart from a successful value.
    std::string text;
};

template <typename T>
using FsResult = std::variant<T, FsError>;

// The path of argument `key`, expanded, resolved and checked against the file-system scope.
FsResult<ScopedPath> scoped_path(ServiceCall& call, const char* key, bool follow = true) {
    // A missing or non-text path gives an error naming the key and the command, such as "invalid
    // args `path` for command `stat`: expected a path text".
    const auto text = text_arg(call.args, key);
    if (!text) {
        return FsError{"invalid args `" + std::string(key) + "` for command `" + call.command +
                       "`: expected a path text"};
    }
    // The application's data folders are passed for expansion, as an empty path when unknown.
    // `follow` decides whether a final link is resolved while checking the scope.
    const ScopeVariables folders{call.app.app_data_dir().value_or(fs::path()),
                                 call.app.app_local_data_dir().value_or(fs::path())};
    auto scoped = resolve_scoped_path(*text, call.app.context().permissions, folders, follow);
    if (!scoped.ok()) {
        return FsError{std::move(scoped.error)};
    }
    return scoped;
}

json file_info_json(const struct stat& info) {
    // Milliseconds since the epoch: 12 s and 345,678,901 ns give 12345.
    const auto millis = [](const timespec& time) {
        return static_cast<long long>(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
    };
    // `readonly` looks only at the owner's write bit. `isSymlink` can be true only for a result of
    // lstat, since stat reports the link's target.
    return {{"isFile", S_ISREG(info.st_mode)},
            {"isDirectory", S_ISDIR(info.st_mode)},
            {"isSymlink", S_ISLNK(info.st_mode)},
            {"size", static_cast<long long>(info.st_size)},
            {"mtime", millis(info.st_mtim)},
            {"atime", millis(info.st_atim)},
            {"readonly", (info.st_mode & S_IWUSR) == 0},
            {"mode", info.st_mode}};
}

// The bytes of a `data` argument: an array of integers 0 to 255, or a text (its UTF-8 bytes).
std::optional<std::string> data_arg(const json& args) {
    // A text is taken as its bytes unchanged. An array must hold only unsigned integers up to 255:
    // [72, 105] gives two bytes, and [256], [-1] or [1.5] gives nullopt. An empty array is valid
    // and gives no bytes.
    const auto found = args.find("data");
    if (found == args.end()) {
        return std::nullopt;
    }
    if (found->is_string()) {
        return found->get<std::string>();
    }
    if (!found->is_array()) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(found->size());
    for (const auto& element : *found) {
        if (!element.is_number_unsigned() || element.get<unsigned long long>() > 255) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(element.get<unsigned int>()));
    }
    return bytes;
}

void fs_service_call(ServiceCall& call) {
    const auto& command = call.command;
    // `body` works on the path itself; `with_target` on what a final link leads to, which is
    // what a whole-file read or write opens.
    const auto with_scoped = [&](const char* key, bool follow, bool target, auto&& body) {
        // When the path cannot be resolved or is outside the scope, the call is answered with the
        // error and `body` does not run.
        auto path = scoped_path(call, key, follow);
        if (const auto* error = std::get_if<FsError>(&path)) {
            reply_error(call, error->text);
            return;
        }
        const auto& scoped = std::get<ScopedPath>(path);
        body(target ? scoped.target : scoped.path);
    };
    const auto with_path = [&](const char* key, bool follow, auto&& body) {
        with_scoped(key, follow, false, body);
    };
    const auto with_target = [&](const char* key, auto&& body) {
        with_scoped(key, true, true, body);
    };
    // Success is answered with null; a failure is answered with the system's text for the error
    // code.
    const auto done = [&](const std::error_code& error) {
        error ? reply_error(call, os_error_text(error)) : reply_ok(call, nullptr);
    };

    if (command == "exists") {
        // The final link is not followed, so a link whose target is missing still exists. Any
        // error while reading the status answers false rather than an error.
        with_path("path", false, [&](const fs::path& path) {
            std::error_code error;
            const auto status = fs::symlink_status(path, error);
            reply_ok(call, !error && fs::exists(status));
        });
    } else if (command == "read_file" || command == "read_text_file") {
        // read_file answers an array of byte numbers; read_text_file answers the same bytes
        // unchanged as a text.
        with_target("path", [&](const fs::path& path) {
            std::vector<std::uint8_t> bytes;
            if (const auto error = read_whole_file(path, bytes)) {
                reply_error(call, os_error_text(error));
                return;
            }
            if (command == "read_text_file") {
                reply_ok(call, std::string(bytes.begin(), bytes.end()));
                return;
            }
            json array = json::array();
            for (const unsigned char byte : bytes) {
                array.push_back(byte);
            }
            reply_ok(call, array);
        });
    } else if (command == "write_file" || command == "write_text_file") {
        // The data is checked before the path, so a bad `data` argument is reported even when the
        // path is bad too.
        const auto data = data_arg(call.args);
        if (!data) {
            reply_error(call, "invalid args `data` for command `" + command +
                                  "`: expected a text or an array of bytes");
            return;
        }
        with_target("path", [&](const fs::path& path) {
            const auto& options = options_arg(call.args);
            // Without options, the file is not appended to, is created when missing, and is not
            // required to be new; 0644 is the mode passed for a new file.
            const WriteMode mode{bool_arg(options, "append", false), bool_arg(options, "create", true),
                                 bool_arg(options, "createNew", false), 0644};
            done(write_whole_file(path, *data, mode));
        });
    } else if (command == "stat" || command == "lstat") {
        // stat resolves a final link while checking the scope and reports its target; lstat leaves
        // the link unresolved and reports the link itself.
        with_path("path", command == "stat", [&](const fs::path& path) {
            struct stat info {};
            const int rc = command == "stat" ? ::stat(path.c_str(), &info)
                                             : ::lstat(path.c_str(), &info);
            if (rc != 0) {
                // errno is read at once after the failing call, before anything else can change
                // it.
                reply_error(call, os_error_text(last_os_error()));
                return;
            }
            reply_ok(call, file_info_json(info));
        });
    } else if (command == "mkdir") {
        with_path("path", true, [&](const fs::path& path) {
            std::error_code error;
            // Recursive creation also makes missing parents and treats an existing directory as
            // success; plain mkdir fails on an existing path or on a missing parent.
            if (bool_arg(options_arg(call.args), "recursive", false)) {
                fs::create_directories(path, error);
            } else if (::mkdir(path.c_str(), 0755) != 0) {
                error = last_os_error();
            }
            done(error);
        });
    } else if (command == "read_dir") {
        with_path("path", true, [&](const fs::path& path) {
            std::error_code error;
            json entries = json::array();
            // Entries are collected until the first error, which then replaces the whole answer.
            // Their kinds come from symlink_status, so a link to a directory reports isSymlink and
            // not isDirectory.
            for (fs::directory_iterator it(path, error), end; !error && it != end;
                 it.increment(error)) {
                const auto status = it->symlink_status();
                entries.push_back({{"name", it->path().filename().string()},
                                   {"isDirectory", fs::is_directory(status)},
                                   {"isFile", fs::is_regular_file(status)},
                                   {"isSymlink", fs::is_symlink(status)}});
            }
            error ? reply_error(call, os_error_text(error)) : reply_ok(call, entries);
        });
    } else if (command == "remove") {
        // The final link is not followed, so a link is removed, not its target. Without
        // `recursive`, ::remove removes only a file or an empty directory.
        with_path("path", false, [&](const fs::path& path) {
            std::error_code error;
            if (bool_arg(options_arg(call.args), "recursive", false)) {
                fs::remove_all(path, error);
            } else if (::remove(path.c_str()) != 0) {
                error = last_os_error();
            }
            done(error);
        });
    } else if (command == "rename" || command == "copy_file") {
        const bool rename = command == "rename";
        // A rename's source is not followed, so a link is moved as a link; a copy follows the
        // source to its target. The destination is resolved in both cases, and a copy overwrites
        // an existing file.
        with_path(rename ? "oldPath" : "fromPath", !rename, [&](const fs::path& from) {
            with_path(rename ? "newPath" : "toPath", true, [&](const fs::path& to) {
                std::error_code error;
                rename ? fs::rename(from, to, error)
                       : (void)fs::copy_file(from, to, fs::copy_options::overwrite_existing,
                                             error);
                done(error);
            });
        });
    } else if (command == "truncate") {
        with_path("path", true, [&](const fs::path& path) {
            // Without `len` the length is 0, which empties the file.
            const auto length = call.args.value("len", 0LL);
            std::error_code error;
            if (::truncate(path.c_str(), static_cast<off_t>(length)) != 0) {
                error = last_os_error();
            }
            done(error);
        });
    } else {
        reply_unavailable(call);
    }
}

// ---- dialog ---------------------------------------------------------------------------------

enum class DialogKind { Message, Ask, Confirm, Open, Save };

// Owns the page's reply channel from the dialog's opening until its response; `multiple` decides
// between one path and a list.
struct DialogState {
    ReplyChannel reply;
    DialogKind kind;
    bool multiple = false;
};

// The reply always succeeds. Ask answers true only for Yes and Confirm only for OK, so closing the
// dialog gives false. A file dialog answers null when cancelled, otherwise a list when `multiple`
// is set, or the first chosen path. A message answers null.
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

// The destroy notify of the signal connection runs when the handler goes away with the dialog,
// which frees the state.
void free_dialog_state(gpointer data, GClosure*) {
    std::unique_ptr<DialogState> owned(static_cast<DialogState*>(data));
}

// The state is released to the signal connection, which owns it from then on; the reply is copied,
// so `call` need not outlive the dialog.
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

// Each object entry becomes one named filter: {"name": "Images", "extensions": ["png", "jpg"]}
// adds the patterns *.png and *.jpg. Non-object entries and non-text extensions are skipped.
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
                gtk_file_filter_add_pattern(filter,
                                            ("*." + extension.get<std::string>()).c_str());
            }
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// Dialogs are modal and belong to the calling window; the answer comes later, from the response
// handler, not from this call.
void dialog_service_call(ServiceCall& call) {
    GtkWindow* parent = call.window.gtk_window();
    const auto& command = call.command;
    if (command == "message" || command == "ask" || command == "confirm") {
        const auto text = text_arg(call.args, "message").value_or("");
        const auto kind_text = text_arg(call.args, "kind").value_or("info");
        // A kind of "warning" or "error" sets the icon for any of the three commands; otherwise a
        // message shows as information and ask or confirm as a question.
        const GtkMessageType type = kind_text == "warning" ? GTK_MESSAGE_WARNING
                                    : kind_text == "error" ? GTK_MESSAGE_ERROR
                                    : command == "message" ? GTK_MESSAGE_INFO
                                                           : GTK_MESSAGE_QUESTION;
        // The text goes through "%s", so percent signs in the message are shown, not read as a
        // format.
        GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type,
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
    } else if (command == "open" || command == "save") {
        const bool open = command == "open";
        // Directory selection and multiple selection apply only to the open dialog; a save dialog
        // picks one file.
        const bool directory = open && bool_arg(call.args, "directory", false);
        const bool multiple = open && bool_arg(call.args, "multiple", false);
        GtkWidget* dialog = gtk_file_chooser_dialog_new(
            nullptr, parent,
            !open       ? GTK_FILE_CHOOSER_ACTION_SAVE
            : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                        : GTK_FILE_CHOOSER_ACTION_OPEN,
            "_Cancel", GTK_RESPONSE_CANCEL, open ? "_Open" : "_Save", GTK_RESPONSE_ACCEPT,
            nullptr);
        auto* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_select_multiple(chooser, multiple);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (const auto path = text_arg(call.args, "defaultPath")) {
            const fs::path default_path(*path);
            // For a save dialog, a default path that is not an existing directory names the file:
            // "/tmp/notes.txt" opens in /tmp with "notes.txt" filled in. Any other default path is
            // used as the starting folder.
            if (!open && !fs::is_directory(default_path)) {
                gtk_file_chooser_set_current_folder(chooser,
                                                    default_path.parent_path().c_str());
                gtk_file_chooser_set_current_name(chooser, default_path.filename().c_str());
            } else {
                gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
            }
        }
        add_filters(chooser, call.args);
        show_dialog(call, dialog, open ? DialogKind::Open : DialogKind::Save, multiple);
    } else {
        reply_unavailable(call);
    }
}

} // namespace

// The app, window and web-view services answer queries; every command of the other listed services
// answers as unavailable.
std::vector<Service> core_services() {
    std::vector<Service> services{
        {"app", app_service_call},
        {"window", window_service_call},
        {"webview", webview_service_call},
    };
    // Services whose commands the permission set lists but that the page never uses.
    for (const char* name : {"event", "image", "menu", "path", "resources", "tray"}) {
        // The same handler serves every command of these services, so each call gets an error
        // naming that command.
        services.push_back({name, reply_unavailable});
    }
    return services;
}

Service file_system_service() {
    return {"fs", fs_service_call};
}

Service dialog_service() {
    return {"dialog", dialog_service_call};
}

} // namespace quillmarsh::shell
