// The app service: the application's name, version and identifier, the version of this shell
// layer and the package kind.
#include "shell/services/service_table.h"

#include "app/package.h"

#include <array>

namespace quillmarsh::shell {

namespace {

// The version of this shell layer itself, reported by the app service's shell-version query.
constexpr std::string_view kShellVersion = "0.1.0";

constexpr std::array<ServiceCommand<ServiceCall>, 5> kAppCommands{{
    {"name", [](ServiceCall& call) { reply_ok(call, call.app.context().package.name); }},
    {"version",
     [](ServiceCall& call) { reply_ok(call, call.app.context().package.version.to_string()); }},
    {"identifier", [](ServiceCall& call) { reply_ok(call, call.app.context().identifier); }},
    {"shell_version", [](ServiceCall& call) { reply_ok(call, kShellVersion); }},
    {"bundle_type", [](ServiceCall& call) { reply_ok(call, kBundleType); }},
}};

} // namespace

Service app_service() {
    return {"app", [](ServiceCall& call) { run_service_command(kAppCommands, call); }};
}

} // namespace quillmarsh::shell
