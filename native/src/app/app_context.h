// The program's built-in configuration: one `AppContext` record made once at start-up by
// `build_app_context` and read, never changed, for the rest of the run.
//
// It holds the product settings, the definition of window "main", the package information, the
// default window icon as raw pixels, the permission set and the table of the embedded page
// files. Every value is a constant of the build: the window and the permission data come from
// native/config, the icon from native/icons, the page files from the page's build output.
// Nothing here touches GTK or WebKit.
//
// The record holds every field of the configuration, also those that the built program never
// reads (the development address, the page's build folder, the bundle's icon files): it is the
// configuration as a whole, and its test compares it with native/config/app.json field by field.
#pragma once

#include "app/asset_table.h"
#include "app/package.h"
#include "app/permissions.h"
#include "app/window_config.h"
#include "system/error.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

struct AppContext {
    std::string product_name;
    std::string version;    // "0.1.0", the configuration's version text
    std::string identifier; // names the application data folder
    std::vector<WindowDefinition> windows;
    std::string dev_url; // the page's development server, unused by the built program
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    std::optional<std::string> content_security_policy; // the page's, without script-src
    PackageInfo package;
    IconPixels default_window_icon;
    PermissionSet permissions;
    const AssetTable* assets = nullptr;

    [[nodiscard]] const WindowDefinition* window(std::string_view label) const;
};

// Builds the whole record from the build's constants; touches no file, network or environment.
// Fails (with the reason) only when one of its parses fails, which these constants rule out.
[[nodiscard]] ErrorOr<AppContext> build_app_context();

} // namespace quillmarsh
