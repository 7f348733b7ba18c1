// Request path to asset key: percent-decoding, part joining and the fallbacks that let every
// path of the page's origin end at "/index.html".
#include "app/asset_paths.h"

#include "system/path_parts.h"

#include <optional>

namespace quillmarsh {
namespace {

// Maps one hexadecimal digit, in either case, to 0..15. Any other character gives nothing, and
// percent_decode then leaves the escape undecoded.
std::optional<int> hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

// Decodes %XX escapes; a "%" not followed by two hexadecimal digits stays as it is.
std::string percent_decode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text. For "ab%4" the check fails, and "%4" is copied as
        // it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            auto high = hex_value(text[i + 1]);
            auto low = hex_value(text[i + 2]);
            if (high && low) {
                // "%2F" becomes "/", so key_of later splits the decoded text at that point, as at
                // any other slash.
                decoded.push_back(static_cast<char>(*high * 16 + *low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

// "docs//./a" gives "/docs/a". A text with no kept part, such as "" or "./", gives "/".
std::string key_of(std::string_view path) {
    std::string key;
    for_each_path_part(path, "/", [&](std::string_view part) {
        if (!part.empty() && part != ".") {
            key.push_back('/');
            key.append(part);
        }
    });
    return key.empty() ? std::string("/") : key;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

std::vector<std::string> asset_key_candidates(std::string_view uri_path) {
    std::string path = percent_decode(uri_path);
    // Only one leading slash is removed; any further ones yield empty parts, which key_of drops.
    if (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    if (path.empty())
        path = "index.html";

    std::vector<std::string> keys;
    // For "docs/" the keys are "/docs", "/docs/.html", "/docs/index.html" and "/index.html". For
    // an empty path the last candidate repeats the first, so it is dropped and the first keeps its
    // place.
    for (const std::string& candidate :
         {path, path + ".html", path + "/index.html", std::string("index.html")}) {
        std::string key = key_of(candidate);
        bool seen = false;
        for (const std::string& earlier : keys)
            seen = seen || earlier == key;
        if (!seen)
            keys.push_back(std::move(key));
    }
    return keys;
}

std::string_view asset_content_type(std::string_view key) {
    // Extensions are compared byte for byte, so "/A.HTML" falls through to
    // application/octet-stream.
    if (ends_with(key, ".html"))
        return "text/html; charset=utf-8";
    if (ends_with(key, ".css"))
        return "text/css";
    if (ends_with(key, ".js"))
        return "text/javascript";
    if (ends_with(key, ".svg"))
        return "image/svg+xml";
    return "application/octet-stream";
}

} // namespace quillmarsh
