// What the shell's services share: their tables of commands, the reading of their arguments and
// their replies. Each service is one file of this folder with one table of {name, handler} rows;
// a call whose command has no row answers that the command is not available in this shell.
// Arguments are read with the commands' decoders (commands/arguments.h), and a refusal names the
// command as the page called it after the "|": "Invalid argument `path` of command `read_file`:
// the required key is missing".
#pragma once

#include "commands/arguments.h"
#include "shell/application.h"
#include "system/error.h"

#include <nlohmann/json.hpp>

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
// The value, or the error.
void reply(ServiceCall& call, const ErrorOr<nlohmann::json>& answer);
void reply_unavailable(ServiceCall& call);

// A handler that answers at once with what `Body` gives: its value, or its error.
template <ErrorOr<nlohmann::json> (*Body)(ServiceCall&)>
void answer_with(ServiceCall& call) {
    reply(call, Body(call));
}

// Runs the row of `table` named by the call's command, or answers that it is not available.
void run_service_command(std::span<const ServiceCommand<ServiceCall>> table, ServiceCall& call);

// Where the call's argument `key` is read from, for the decoders.
ArgumentSite argument(const ServiceCall& call, std::string_view key);
// Where key `key` of the call's object argument `within`, decoded into `object`, is read from.
ArgumentSite argument_in(const ServiceCall& call, const CallArguments& object,
                         std::string_view within, std::string_view key);
// An optional boolean: `fallback` when absent or null, refused when of another kind.
ErrorOr<bool> flag(const ArgumentSite& site, bool fallback);

// The window that the call's "label" names (null when none has that label), or the caller's
// own window; a label of the wrong kind is refused.
ErrorOr<Window*> target_window(ServiceCall& call);

// The entries that `entry` makes of the windows that still have what `present` asks for.
nlohmann::json list_windows(const App& app, bool (*present)(const Window&),
                            nlohmann::json (*entry)(const Window&));

// Runs the row of `table` named by the call's command on the window that the call names, while
// that window still has what `present` asks for (else answers `missing`); `make` turns the call
// and the window into the row's view of the call.
template <typename Call, typename Make>
void run_on_target(ServiceCall& call, std::span<const ServiceCommand<Call>> table,
                   bool (*present)(const Window&), std::string_view missing, Make make) {
    ErrorOr<Window*> target = target_window(call);
    if (target.is_error()) {
        reply_error(call, target.error());
        return;
    }
    if (target.value() == nullptr || !present(*target.value())) {
        reply_error(call, std::string(missing));
        return;
    }
    const auto* row = find_service_command(table, call.command);
    if (row == nullptr) {
        reply_unavailable(call);
        return;
    }
    Call view = make(call, *target.value());
    row->handle(view);
}

nlohmann::json size_json(int width, int height);
nlohmann::json position_json(int x, int y);

Service app_service();
Service window_service();
Service webview_service();

} // namespace quillmarsh::shell
