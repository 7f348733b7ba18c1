// Builds the `AppContext` from the constants that the build generated out of native/config and
// native/icons, and answers the permission set's two questions: may the page call this service
// command, and may the file-system service touch this path.
#include "app/app_context.h"

#include <charconv>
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

bool parse_number_part(std::string_view part, std::uint64_t& out) {
    if (part.empty() || (part.size() > 1 && part.front() == '0')) {
        return false;
    }
    const auto* end = part.data() + part.size();
    const auto [ptr, ec] = std::from_chars(part.data(), end, out);
    return ec == std::errc{} && ptr == end;
}

// The application data folder for the file-system scope, as a text without a trailing "/".
std::string folder_text(const std::filesystem::path& folder) {
    std::string text = folder.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

// The scope entry with its leading variable replaced, or nothing for an entry whose variable is
// unknown (it admits nothing).
std::optional<std::string> expand_scope_entry(std::string_view entry, const ScopeVariables& vars) {
    const std::pair<std::string_view, const std::filesystem::path*> known[] = {
        {"$APPLOCALDATA", &vars.app_local_data},
        {"$APPDATA", &vars.app_data},
    };
    for (const auto& [name, folder] : known) {
        if (entry.starts_with(name)) {
            const auto rest = entry.substr(name.size());
            if (!rest.empty() && rest.front() != '/') {
                continue;
            }
            if (folder->empty() || !folder->is_absolute()) {
                return std::nullopt;
            }
            return folder_text(*folder) + std::string(rest);
        }
    }
    if (entry.starts_with('/')) {
        return std::string(entry);
    }
    return std::nullopt;
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
    SemanticVersion version;
    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto dot = text.find('.');
        const bool last = i == 2;
        if (last != (dot == std::string_view::npos)) {
            return std::nullopt;
        }
        const auto part = last ? text : text.substr(0, dot);
        if (!parse_number_part(part, *parts[i])) {
            return std::nullopt;
        }
        text = last ? std::string_view{} : text.substr(dot + 1);
    }
    return version;
}

std::string SemanticVersion::to_string() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

bool glob_match(std::string_view pattern, std::string_view text) {
    // Backtracking over the last "*" or "**" seen: enough for the short patterns of the scope.
    std::size_t p = 0, t = 0;
    std::size_t star_p = std::string_view::npos, star_t = 0;
    bool star_crosses = false;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star_crosses = p + 1 < pattern.size() && pattern[p + 1] == '*';
            p += star_crosses ? 2 : 1;
            star_p = p;
            star_t = t;
            continue;
        }
        if (p < pattern.size() &&
            (pattern[p] == text[t] || (pattern[p] == '?' && text[t] != '/'))) {
            ++p;
            ++t;
            continue;
        }
        if (star_p != std::string_view::npos && (star_crosses || text[star_t] != '/')) {
            p = star_p;
            t = ++star_t;
            continue;
        }
        return false;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool PermissionSet::allows(std::string_view full_name, std::string_view window_label,
                           bool local) const {
    const auto admits = [&](const std::vector<CommandGrant>& grants) {
        for (const auto& grant : grants) {
            if ((grant.local || !local) && glob_match(grant.window_pattern, window_label)) {
                return true;
            }
        }
        return false;
    };
    if (const auto denied = denied_commands.find(full_name);
        denied != denied_commands.end() && admits(denied->second)) {
        return false;
    }
    const auto allowed = allowed_commands.find(full_name);
    return allowed != allowed_commands.end() && admits(allowed->second);
}

bool PermissionSet::fs_path_allowed(const std::filesystem::path& path,
                                    const ScopeVariables& variables) const {
    if (!path.is_absolute()) {
        return false;
    }
    const std::string text = folder_text(path);
    const auto matches_any = [&](const std::vector<std::string>& entries) {
        for (const auto& entry : entries) {
            const auto pattern = expand_scope_entry(entry, variables);
            if (pattern && glob_match(*pattern, text)) {
                return true;
            }
        }
        return false;
    };
    return !matches_any(fs_deny) && matches_any(fs_allow);
}

std::string command_not_allowed_message(std::string_view full_name) {
    return "Command " + std::string(full_name) + " not allowed by ACL";
}

std::vector<std::string_view> AssetTable::csp_hashes(std::string_view key) const {
    std::vector<std::string_view> hashes;
    if (key.ends_with(".html")) {
        hashes.assign(html_script_hashes.begin(), html_script_hashes.end());
    }
    return hashes;
}

const WindowDefinition* AppContext::window(std::string_view label) const {
    for (const auto& definition : windows) {
        if (definition.label == label) {
            return &definition;
        }
    }
    return nullptr;
}

AppContextResult build_app_context() {
    AppContextResult result;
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
        result.error = "invalid development address: " + std::string(dev);
        return result;
    }

    const auto version = SemanticVersion::parse(config::kVersion);
    if (!version) {
        result.error = "invalid version text: " + std::string(config::kVersion);
        return result;
    }
    context.package = PackageInfo{std::string(config::kPackageName), *version,
                                  std::string(config::kPackageAuthors),
                                  std::string(config::kPackageDescription),
                                  std::string(config::kPackageCrateName)};

    context.default_window_icon =
        IconPixels{config::kIconRgba, config::kIconSize, config::kIconSize};

    for (const auto& row : config::kAllowedGrants) {
        if (!valid_glob(row.window_pattern)) {
            result.error = "invalid window pattern: " + std::string(row.window_pattern);
            return result;
        }
        context.permissions.allowed_commands[std::string(row.command)].push_back(
            CommandGrant{true, std::string(row.window_pattern)});
    }
    for (const auto entry : config::kFsScopeAllow) {
        context.permissions.fs_allow.emplace_back(entry);
    }

    context.assets = &embedded_asset_table();
    result.context = std::move(context);
    return result;
}

} // namespace quillmarsh
