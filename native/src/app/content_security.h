// The page's content-security policy: what the embedded page may load and run. Scripts come only
// from the app's own origin (the one bundle, also named by its hash), never inline and never
// through eval; the page embeds no objects or frames, sets no base address and submits no forms,
// and talks to nothing but its own origin. Styles may be inline, since the editor writes text
// colours, alignment and cell widths as style attributes. Images may also come from http(s) and
// data: addresses, since a page may show an image by its address.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quillmarsh {

// Every directive but script-src, which `content_security_policy_header` adds with the hashes.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; object-src 'none'; frame-src 'none'; base-uri 'none'; "
    "form-action 'none'; connect-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: http: https:";

// The Content-Security-Policy header of an HTML file: `policy`, then one script-src directive
// allowing the app's own origin and each of `script_hashes` ("'sha256-<base64>'").
std::string content_security_policy_header(std::string_view policy,
                                           std::span<const std::string_view> script_hashes);

} // namespace quillmarsh
