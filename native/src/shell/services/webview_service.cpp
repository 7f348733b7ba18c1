// The webview service: the web views of the windows, their size and position, and the toggle of
// the developer tools where the window's definition enables them.
#include "shell/services/service_table.h"

#include <array>

namespace quillmarsh::shell {

namespace {

using nlohmann::json;

// One call about one web view, with its allocation in device pixels' scale.
struct WebviewCall {
    ServiceCall& call;
    Window& target;
    GtkAllocation area;
    int scale;
};

void toggle_devtools(WebviewCall& v) {
    if (v.target.definition().devtools) {
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(v.target.webview());
        webkit_web_inspector_get_web_view(inspector) !=
                nullptr&& gtk_widget_get_mapped(
                    GTK_WIDGET(webkit_web_inspector_get_web_view(inspector)))
            ? webkit_web_inspector_close(inspector)
            : webkit_web_inspector_show(inspector);
    }
    reply_ok(v.call, nullptr);
}

constexpr std::array<ServiceCommand<WebviewCall>, 3> kWebviewCommands{{
    {"webview_size",
     [](WebviewCall& v) {
         reply_ok(v.call, size_json(v.area.width * v.scale, v.area.height * v.scale));
     }},
    {"webview_position",
     [](WebviewCall& v) {
         reply_ok(v.call, position_json(v.area.x * v.scale, v.area.y * v.scale));
     }},
    {"internal_toggle_devtools", toggle_devtools},
}};

bool has_webview(const Window& window) {
    return window.webview() != nullptr;
}

void webview_service_call(ServiceCall& call) {
    if (call.command == "get_all_webviews") {
        reply_ok(call, list_windows(call.app, has_webview, [](const Window& w) {
                     return json{{"label", w.label()}, {"windowLabel", w.label()}};
                 }));
        return;
    }
    run_on_target<WebviewCall>(
        call, kWebviewCommands, has_webview, "webview not found",
        [](ServiceCall& c, Window& target) {
            GtkWidget* view = GTK_WIDGET(target.webview());
            WebviewCall query{c, target, {}, gtk_widget_get_scale_factor(view)};
            gtk_widget_get_allocation(view, &query.area);
            return query;
        });
}

} // namespace

Service webview_service() {
    return {"webview", webview_service_call};
}

} // namespace quillmarsh::shell
