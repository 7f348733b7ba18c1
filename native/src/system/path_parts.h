// Walking the parts of a path text.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillmarsh {

// Calls `visit` with each part of `path` between the characters of `separators`, in order,
// empty parts included ("a//b/" gives "a", "", "b", "").
template <typename Visit>
void for_each_path_part(std::string_view path, std::string_view separators, Visit&& visit) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of(separators, start);
        if (end == std::string_view::npos)
            end = path.size();
        visit(path.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace quillmarsh
