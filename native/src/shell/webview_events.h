// Connects the F1 and new-window handlers (app/webview_handlers.h) to the web view of window
// "main", with the real key sender (a synthetic GDK key event) and address opener (GIO's default
// handler for the address's scheme).
#pragma once

#include <webkit2/webkit2.h>

namespace quillmarsh::shell {

// Installs both handlers on `view`; they stay for the life of the view. Answers false, having
// installed nothing, when `view` is not a web view.
bool setup_webview_handlers(WebKitWebView* view);

} // namespace quillmarsh::shell
