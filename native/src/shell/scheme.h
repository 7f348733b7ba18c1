// The internal scheme under which the embedded page is served.
#pragma once

#include "shell/application.h"

namespace quillmarsh::shell {

// Whether `uri` is an address of the internal scheme.
bool is_app_uri(const char* uri);

// Serves the application's embedded page under the internal scheme of `context`, as a secure,
// CORS-enabled scheme.
void register_app_scheme(WebKitWebContext* context, App& app);

} // namespace quillmarsh::shell
