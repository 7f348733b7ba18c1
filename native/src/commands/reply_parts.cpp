#include "commands/reply_parts.h"

#include <utility>

namespace quillmarsh {

namespace {

// What the record writer puts between two records of a list. In valid JSON the quote after the
// brace opens a key (a string's closing quote is never followed by `id`), so the brace before
// it opens an object; records hold no objects, so that object is an element of the list.
constexpr std::string_view kBoundary = R"(},{"id":)";
constexpr std::string_view kListStart = R"([{"id":)";

} // namespace

std::vector<std::size_t> record_list_cuts(std::string_view body, std::size_t part_size) {
    std::vector<std::size_t> cuts;
    if (part_size == 0 || body.size() <= 2 * part_size || !body.starts_with(kListStart) ||
        !body.ends_with("}]")) {
        return cuts;
    }
    std::size_t from = part_size;
    while (from + part_size < body.size()) {
        const std::size_t found = body.find(kBoundary, from);
        if (found == std::string_view::npos || found + part_size >= body.size()) {
            break;
        }
        cuts.push_back(found + 1); // the comma
        from = found + 1 + part_size;
    }
    return cuts;
}

ReplyParts::ReplyParts(std::string body, std::vector<std::size_t> cuts)
    : m_body(std::move(body)), m_cuts(std::move(cuts)) {}

} // namespace quillmarsh
