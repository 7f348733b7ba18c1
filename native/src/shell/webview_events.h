// Connects the F1 and new-window handlers (app/webview_handlers.h) to the web view of window
// "main", with the real key sender (a synthetic GDK key event) and address opener (GIO's default
// handler for the address's scheme).
#pragma once

#include "app/startup.h"

#include <webkit2/webkit2.h>

#include <string_view>

namespace quillmarsh::shell {

class App;

// Installs both handlers on `view`; they stay for the life of the view. First the F1 handler on
// the view's key events, then the new-window handler, which needs the web view itself: when
// `view` is none, it answers that the web view is unreachable. A handler whose signal cannot be
// connected is skipped, without a message.
HandlerInstallation setup_webview_handlers(WebKitWebView* view);

// Runs setup_webview_handlers at once with the web view of window `label`. The request fails
// when the window or its web view no longer exists.
HandlerInstallation install_webview_handlers(const App& app, std::string_view label);

} // namespace quillmarsh::shell
