// The command bridge's parts that the windows and the application are made with (see
// application.h for the protocol).
#pragma once

#include "shell/application.h"

#include "commands/reply_parts.h"

#include <string>

namespace quillmarsh::shell {

// A new per-run secret: 128 random bits as hexadecimal text.
std::string random_secret();

// The content manager of `window`'s web view: the page's side of the bridge, run at document
// start in the top frame, and the handler that hands its messages to the application.
GObjectPtr<WebKitUserContentManager> bridge_content(Window& window);

} // namespace quillmarsh::shell
