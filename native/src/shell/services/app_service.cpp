// The app service: the application's name, version and identifier, the version of this shell
// layer and the package kind. The shell is the program's own layer, built with it, so its version
// is the package's (native/config/app.json), not a text of its own.
#include "shell/services/service_table.h"

#include "app/package.h"

#include <array>

namespace quillmarsh::shell {

namespace {

void package_version(ServiceCall& call) {
    reply_ok(call, call.app.context().package.version.to_string());
}

constexpr std::array<ServiceCommand<ServiceCall>, 5> kAppCommands{{
    {"name", [](ServiceCall& call) { reply_ok(call, call.app.context().package.name); }},
    {"version", package_version},
    {"identifier", [](ServiceCall& call) { reply_ok(call, call.app.context().identifier); }},
    {"shell_version", package_version},
    {"bundle_type", [](ServiceCall& call) { reply_ok(call, kBundleType); }},
}};

} // namespace

Service app_service() {
    return {"app", [](ServiceCall& call) { run_service_command(kAppCommands, call); }};
}

} // namespace quillmarsh::shell
