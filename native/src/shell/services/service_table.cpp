// The services' shared argument reading and replies, and the list of the shell's own services.
#include "shell/services/service_table.h"

namespace quillmarsh::shell {

using nlohmann::json;

// The value goes back as JSON text with the success flag set.
void reply_ok(ServiceCall& call, const json& value) {
    call.reply(CommandReply{true, to_json_text(value)});
}

void reply_error(ServiceCall& call, std::string text) {
    call.reply(CommandReply{false, std::move(text)});
}

void reply_error(ServiceCall& call, const Error& error) {
    reply_error(call, error.message());
}

// Exactly one of the two replies is sent for each answer.
void reply(ServiceCall& call, const ErrorOr<json>& answer) {
    answer.is_error() ? reply_error(call, answer.error()) : reply_ok(call, answer.value());
}

void reply_unavailable(ServiceCall& call) {
    reply_error(call, command_unavailable_message(call.full_name));
}

void run_service_command(std::span<const ServiceCommand<ServiceCall>> table, ServiceCall& call) {
    // The lookup is a linear scan by name, so with duplicate names the first row wins.
    if (const auto* row = find_service_command(table, call.command)) {
        row->handle(call);
    } else {
        reply_unavailable(call);
    }
}

ArgumentSite argument(const ServiceCall& call, std::string_view key) {
    return ArgumentSite{call.args, call.command, key};
}

ArgumentSite argument_in(const ServiceCall& call, const CallArguments& object,
                         std::string_view within, std::string_view key) {
    return ArgumentSite{object, call.command, key, within};
}

ErrorOr<bool> flag(const ArgumentSite& site, bool fallback) {
    QM_TRY_ASSIGN(const std::optional<bool> value, decode_optional_bool(site));
    // Absent or null gives `fallback`; a value of another kind has already been refused by the
    // decoder.
    return value.value_or(fallback);
}

ErrorOr<Window*> target_window(ServiceCall& call) {
    QM_TRY_ASSIGN(const std::optional<std::string> label,
                  decode_optional_string(argument(call, "label")));
    // Only a present label changes the target; a label naming no window yields null rather than an
    // error, and the caller answers "not found".
    if (label) {
        return call.app.window(*label);
    }
    return &call.window;
}

json list_windows(const App& app, bool (*present)(const Window&), json (*entry)(const Window&)) {
    json entries = json::array();
    // Keeps the app's window order, skipping windows that have lost what `present` checks for.
    for (const auto& window : app.windows()) {
        if (present(*window)) {
            entries.push_back(entry(*window));
        }
    }
    return entries;
}

json size_json(int width, int height) {
    return {{"width", width}, {"height", height}};
}

json position_json(int x, int y) {
    return {{"x", x}, {"y", y}};
}

std::vector<Service> core_services() {
    std::vector<Service> services{app_service(), window_service(), webview_service()};
    // Services whose commands the permission set lists but that the page never uses.
    for (const char* name : {"event", "image", "menu", "path", "resources", "tray"}) {
        // These services answer every command as unavailable, because their handler is
        // reply_unavailable itself.
        services.push_back({name, reply_unavailable});
    }
    return services;
}

} // namespace quillmarsh::shell
