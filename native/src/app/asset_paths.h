// How a request path of the page's origin maps to the keys of the embedded page files, shared
// by the application's scheme handler and the loopback test bridge so that both serve the page
// by the same rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

// The keys to look up, in order, for the path part of one request (no query, no fragment):
// the key of the percent-decoded path itself, then of the path followed by ".html", of the path
// followed by "/index.html", and finally "/index.html", which the page always has. A key is
// "/" followed by the path's non-empty parts joined with "/" ("." parts dropped); an empty path
// stands for "index.html". Keys are compared byte for byte by whoever looks them up. A key may
// hold ".." parts; no embedded file has such a key, and a server of real files must skip it.
std::vector<std::string> asset_key_candidates(std::string_view uri_path);

// The content type to send with the file of `key`, chosen by its extension.
std::string_view asset_content_type(std::string_view key);

} // namespace quillmarsh
