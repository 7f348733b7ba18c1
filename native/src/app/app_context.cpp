// Builds the `AppContext` from the constants that the build generated out of native/config and
// native/icons.
#include "app/app_context.h"
#include "app/content_security.h"

#include <string>
#include <utility>

#include "config_data.inc"

namespace quillmarsh {

namespace {

// A glob with an empty pattern or a NUL byte would match nothing useful; everything else is
// accepted, "*" and "?" being the only special characters.
bool valid_glob(std::string_view pattern) {
    return !pattern.empty() && pattern.find('\0') == std::string_view::npos;
}

} // namespace

const WindowDefinition* AppContext::window(std::string_view label) const {
    for (const auto& definition : windows) {
        if (definition.label == label) {
            return &definition;
        }
    }
    return nullptr;
}

ErrorOr<AppContext> build_app_context() {
    AppContext context;
    context.product_name = config::kProductName;
    context.version = config::kVersion;
    context.identifier = config::kIdentifier;
    context.windows = config::window_definitions();
    context.frontend_dist = config::kFrontendDist;
    for (const auto icon : config::kBundleIcons) {
        context.bundle_icons.emplace_back(icon);
    }

    // The development address must be a local http(s) address with a port.
    context.dev_url = config::kDevUrl;
    const std::string_view dev = config::kDevUrl;
    if (!(dev.starts_with("http://") || dev.starts_with("https://")) ||
        dev.find(':', dev.find("//") + 2) == std::string_view::npos) {
        return Error::refusal("invalid development address: " + std::string(dev));
    }

    const auto version = SemanticVersion::parse(config::kVersion);
    if (!version) {
        return Error::refusal("invalid version text: " + std::string(config::kVersion));
    }
    context.package = PackageInfo{
        std::string(config::kPackageName), *version, std::string(config::kPackageAuthors),
        std::string(config::kPackageDescription), std::string(config::kPackageCrateName)};

    context.default_window_icon =
        IconPixels{config::kIconRgba, config::kIconSize, config::kIconSize};

    for (const auto& row : config::kAllowedGrants) {
        if (!valid_glob(row.window_pattern)) {
            return Error::refusal("invalid window pattern: " + std::string(row.window_pattern));
        }
        context.permissions.allowed_commands[std::string(row.command)].push_back(
            CommandGrant{true, std::string(row.window_pattern)});
    }
    for (const auto entry : config::kFsScopeAllow) {
        context.permissions.fs_allow.emplace_back(entry);
    }

    context.content_security_policy = std::string(kContentSecurityPolicy);
    context.assets = &embedded_asset_table();
    return context;
}

} // namespace quillmarsh
