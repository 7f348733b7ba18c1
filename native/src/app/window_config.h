// The definition of one window as the built-in configuration gives it, and the default window
// icon's pixels. Plain data, made by `build_app_context` and read by the shell.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace quillmarsh {

// The window-configuration keys of one window. Sizes are in logical pixels.
struct WindowDefinition {
    std::string label = "main";
    std::string url = "index.html";
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<double> x, y;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool shadow = true;
    bool visible = true;
    bool focus = true;
    bool fullscreen = false;
    bool maximized = false;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool drag_drop_enabled = true;
    bool devtools = false;
    bool javascript_disabled = false;
    bool zoom_hotkeys_enabled = false;
    bool use_https_scheme = false;
};

// A 256 x 256 RGBA picture, 8 bits per channel, rows top to bottom, unpadded.
struct IconPixels {
    std::span<const unsigned char> rgba;
    int width = 0;
    int height = 0;
};

} // namespace quillmarsh
