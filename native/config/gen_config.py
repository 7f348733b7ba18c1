#!/usr/bin/env python3
"""Turns the built-in configuration into C++ for the program: the product settings and window
definitions of app.json, the permission set that capability.json resolves to, and the default
window icon's raw RGBA pixels. Writes one header that only app_context.cpp includes.

The capability names permissions; each permission is a set of service commands (directly, through
named command groups, or by including other sets) and may carry file-system scope entries. The
resolved set maps every allowed command's full name ("plugin:<service>|<command>") to one grant
per permission that allows it, and joins the scope entries of all permissions, in order.
"""
import argparse
import json
import pathlib
import sys

WINDOW_KEYS = {
    # JSON key: (C++ field, kind)
    "label": ("label", "text"), "url": ("url", "text"), "title": ("title", "text"),
    "width": ("width", "number"), "height": ("height", "number"),
    "minWidth": ("min_width", "number"), "minHeight": ("min_height", "number"),
    "maxWidth": ("max_width", "number"), "maxHeight": ("max_height", "number"),
    "x": ("x", "number"), "y": ("y", "number"),
    "center": ("center", "bool"), "resizable": ("resizable", "bool"),
    "maximizable": ("maximizable", "bool"), "minimizable": ("minimizable", "bool"),
    "closable": ("closable", "bool"), "decorations": ("decorations", "bool"),
    "shadow": ("shadow", "bool"), "visible": ("visible", "bool"), "focus": ("focus", "bool"),
    "fullscreen": ("fullscreen", "bool"), "maximized": ("maximized", "bool"),
    "transparent": ("transparent", "bool"), "alwaysOnTop": ("always_on_top", "bool"),
    "alwaysOnBottom": ("always_on_bottom", "bool"), "skipTaskbar": ("skip_taskbar", "bool"),
    "dragDropEnabled": ("drag_drop_enabled", "bool"), "devtools": ("devtools", "bool"),
    "javascriptDisabled": ("javascript_disabled", "bool"),
    "zoomHotkeysEnabled": ("zoom_hotkeys_enabled", "bool"),
    "useHttpsScheme": ("use_https_scheme", "bool"),
}


def fail(message):
    sys.exit(f"gen_config.py: {message}")


def cxx_text(value):
    if not isinstance(value, str):
        fail(f"expected a text, got {value!r}")
    if not value.isascii():
        fail(f"configuration texts must be ASCII: {value!r}")
    return json.dumps(value)  # for ASCII text, a JSON string is a valid C++ string literal


def window_code(window):
    lines = ["    {", "        WindowDefinition w;"]
    for key, value in window.items():
        if key not in WINDOW_KEYS:
            fail(f"unknown window key {key!r}")
        field, kind = WINDOW_KEYS[key]
        if kind == "text":
            lines.append(f"        w.{field} = {cxx_text(value)};")
        elif kind == "number":
            if isinstance(value, bool) or not isinstance(value, (int, float)):
                fail(f"window key {key!r} needs a number")
            lines.append(f"        w.{field} = {float(value)!r};")
        else:
            if not isinstance(value, bool):
                fail(f"window key {key!r} needs true or false")
            lines.append(f"        w.{field} = {'true' if value else 'false'};")
    lines += ["        windows.push_back(std::move(w));", "    }"]
    return "\n".join(lines)


def resolve(capability):
    sets = capability["sets"]
    groups = capability.get("groups", {})

    def commands_of(name, seen):
        if name in seen:
            fail(f"permission set {name!r} includes itself")
        if name not in sets:
            fail(f"unknown permission {name!r}")
        definition = sets[name]
        found = []
        for command in definition.get("commands", []):
            found.append(command)
        for group in definition.get("groups", []):
            service = group.split(":", 1)[0]
            if group not in groups:
                fail(f"unknown command group {group!r}")
            found += [f"{service}|{command}" for command in groups[group]]
        for included in definition.get("includes", []):
            found += commands_of(included, seen | {name})
        return found

    grants = []  # (full name, window pattern), one row per permission and command
    scope = []
    for permission in capability["permissions"]:
        unique = list(dict.fromkeys(commands_of(permission, frozenset())))
        for command in unique:
            for window in capability["windows"]:
                grants.append((f"plugin:{command}", window))
        scope += sets[permission].get("scope", [])
    return grants, scope


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--capability", required=True)
    parser.add_argument("--icon-rgba", required=True)
    parser.add_argument("--icon-size", type=int, default=256)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    app = json.loads(pathlib.Path(args.app).read_text(encoding="utf-8"))
    capability = json.loads(pathlib.Path(args.capability).read_text(encoding="utf-8"))
    icon = pathlib.Path(args.icon_rgba).read_bytes()
    if len(icon) != args.icon_size * args.icon_size * 4:
        fail(f"the icon has {len(icon)} bytes, not {args.icon_size}x{args.icon_size} RGBA")

    grants, scope = resolve(capability)
    package = app["package"]
    out = [
        "// Generated by native/config/gen_config.py from app.json, capability.json and the icon.",
        "// Do not edit; change the data and rebuild.",
        "#pragma once",
        "",
        "namespace quillmarsh::config {",
        "",
        f"inline constexpr std::string_view kProductName = {cxx_text(app['productName'])};",
        f"inline constexpr std::string_view kVersion = {cxx_text(app['version'])};",
        f"inline constexpr std::string_view kIdentifier = {cxx_text(app['identifier'])};",
        f"inline constexpr std::string_view kDevUrl = {cxx_text(app['build']['devUrl'])};",
        f"inline constexpr std::string_view kFrontendDist = {cxx_text(app['build']['frontendDist'])};",
        f"inline constexpr std::string_view kPackageName = {cxx_text(package['name'])};",
        f"inline constexpr std::string_view kPackageAuthors = {cxx_text(package['authors'])};",
        f"inline constexpr std::string_view kPackageDescription = {cxx_text(package['description'])};",
        f"inline constexpr std::string_view kPackageCrateName = {cxx_text(package['packageName'])};",
        "",
        "inline constexpr std::string_view kBundleIcons[] = {",
        *[f"    {cxx_text(icon_path)}," for icon_path in app["bundle"]["icon"]],
        "};",
        "",
        "inline std::vector<WindowDefinition> window_definitions() {",
        "    std::vector<WindowDefinition> windows;",
        *[window_code(window) for window in app["windows"]],
        "    return windows;",
        "}",
        "",
        "struct GrantRow {",
        "    std::string_view command;",
        "    std::string_view window_pattern;",
        "};",
        "",
        "inline constexpr GrantRow kAllowedGrants[] = {",
        *[f"    {{{cxx_text(command)}, {cxx_text(window)}}}," for command, window in grants],
        "};",
        "",
        "inline constexpr std::string_view kFsScopeAllow[] = {",
        *[f"    {cxx_text(entry)}," for entry in scope],
        "};",
        "",
        f"inline constexpr int kIconSize = {args.icon_size};",
        f"alignas(16) inline constexpr unsigned char kIconRgba[{len(icon)}] = {{",
    ]
    for start in range(0, len(icon), 24):
        out.append("    " + ",".join(str(b) for b in icon[start:start + 24]) + ",")
    out += ["};", "", "} // namespace quillmarsh::config", ""]
    text = "\n".join(out)
    if not text.isascii():
        fail("the configuration must be ASCII text")
    target = pathlib.Path(args.out)
    if not target.exists() or target.read_text(encoding="ascii") != text:
        target.write_text(text, encoding="ascii")


if __name__ == "__main__":
    main()
