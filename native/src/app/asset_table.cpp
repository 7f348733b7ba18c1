// The content-security hashes of the embedded page files.
#include "app/asset_table.h"

namespace quillmarsh {

std::vector<std::string_view> AssetTable::csp_hashes(std::string_view key) const {
    std::vector<std::string_view> hashes;
    if (key.ends_with(".html")) {
        hashes.assign(html_script_hashes.begin(), html_script_hashes.end());
    }
    return hashes;
}

} // namespace quillmarsh
