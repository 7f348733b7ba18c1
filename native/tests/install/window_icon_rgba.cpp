// Writes the default window icon that the program carries, exactly as the shell hands it to GTK:
// a line "<width> <height>", then the raw RGBA bytes, rows top to bottom. The install test
// compares them with the installed icon file.
#include "app/app_context.h"

#include <iostream>

int main() {
    const auto result = quillmarsh::build_app_context();
    if (result.is_error()) {
        std::cerr << result.error().message() << '\n';
        return 1;
    }
    const auto& icon = result.value().default_window_icon;
    std::cout << icon.width << ' ' << icon.height << '\n';
    std::cout.write(reinterpret_cast<const char*>(icon.rgba.data()),
                    static_cast<std::streamsize>(icon.rgba.size()));
    std::cout.flush();
    return std::cout ? 0 : 1;
}
