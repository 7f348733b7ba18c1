// The Content-Security-Policy header of the page's HTML file.
#include "app/content_security.h"

namespace quillmarsh {

std::string content_security_policy_header(std::string_view policy,
                                           std::span<const std::string_view> script_hashes) {
    std::string header(policy);
    header += "; script-src 'self'";
    for (const std::string_view hash : script_hashes) {
        header += ' ';
        header += hash;
    }
    return header;
}

} // namespace quillmarsh
