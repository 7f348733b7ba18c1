// What the shell's services share: their tables of commands, the reading of their arguments and
// their replies. Each service is one file of this folder with one table of {name, handler} rows;
// a call whose command has no row answers that the command is not available in this shell.
#pragma once

#include "shell/application.h"
#include "system/error.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillmarsh::shell {

// One command of a service: its name as the page sends it after the "|", and its handler, which
// answers the call exactly once. `Call` is the service's view of the call.
template <typename Call>
struct ServiceCommand {
    std::string_view name;
    void (*handle)(Call&);
};

// The row of `table` named `name`, or null.
template <typename Call>
const ServiceCommand<Call>* find_service_command(std::span<const ServiceCommand<Call>> table,
                                                 std::string_view name) {
    for (const auto& row : table) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

void reply_ok(ServiceCall& call, const nlohmann::json& value);
void reply_error(ServiceCall& call, std::string text);
void reply_error(ServiceCall& call, const Error& error);
void reply_unavailable(ServiceCall& call);

// The entries that `entry` makes of the windows that still have what `present` asks for.
nlohmann::json list_windows(const App& app, bool (*present)(const Window&),
                            nlohmann::json (*entry)(const Window&));

// Runs the row of `table` named by the call's command, or answers that it is not available.
void run_service_command(std::span<const ServiceCommand<ServiceCall>> table, ServiceCall& call);

std::optional<std::string> text_arg(const nlohmann::json& args, const char* key);
bool bool_arg(const nlohmann::json& args, const char* key, bool fallback);
// The object under "options", or an empty object.
const nlohmann::json& options_arg(const nlohmann::json& args);

// The window that the call's "label" names, or the caller's own window.
Window* target_window(ServiceCall& call);

// The entries that `entry` makes of the windows that still have what `present` asks for.
nlohmann::json list_windows(const App& app, bool (*present)(const Window&),
                            nlohmann::json (*entry)(const Window&));

// Runs the row of `table` named by the call's command on the window that the call names, while
// that window still has what `present` asks for (else answers `missing`); `make` turns the call
// and the window into the row's view of the call.
template <typename Call, typename Make>
void run_on_target(ServiceCall& call, std::span<const ServiceCommand<Call>> table,
                   bool (*present)(const Window&), std::string_view missing, Make make) {
    Window* target = target_window(call);
    if (target == nullptr || !present(*target)) {
        reply_error(call, std::string(missing));
        return;
    }
    const auto* row = find_service_command(table, call.command);
    if (row == nullptr) {
        reply_unavailable(call);
        return;
    }
    Call view = make(call, *target);
    row->handle(view);
}

nlohmann::json size_json(int width, int height);
nlohmann::json position_json(int x, int y);

Service app_service();
Service window_service();
Service webview_service();

} // namespace quillmarsh::shell
