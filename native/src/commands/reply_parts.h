// A big reply that is a list of records reaches the page in parts, each a JSON array of whole
// records, so that the page parses one part while the next is still being carried across. The
// page joins the parts' elements in order: the value is the same as that of the whole text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

// Parts are about this long; a reply is split only when it is over twice this.
inline constexpr std::size_t kReplyPartSize = std::size_t{1} << 20;

// Where `body` may be cut: the offsets of the commas between its elements that end parts of
// about `part_size` bytes, in order. Empty (the reply goes whole) when the body is short or is
// not a list of flat records as the record writer writes them (`[{"id":...},...]`).
std::vector<std::size_t> record_list_cuts(std::string_view body,
                                          std::size_t part_size = kReplyPartSize);

// A reply held in parts: part `index` is a JSON array of the records between two cuts.
class ReplyParts {
public:
    ReplyParts(std::string body, std::vector<std::size_t> cuts);

    [[nodiscard]] std::size_t count() const { return m_cuts.size() + 1; }
    // How many times a part was handed out, and whether every part has been at least once.
    [[nodiscard]] std::size_t served() const { return m_served; }
    [[nodiscard]] bool all_served() const { return m_unserved == 0; }

    // Hands the text of part `index` (< count()) to `use` while it is valid; it is a window on
    // the body with its two ends turned into brackets, so nothing is copied.
    template <typename Use>
    void with_part(std::size_t index, Use&& use) {
        const std::size_t first = index == 0 ? 0 : m_cuts[index - 1];
        const std::size_t last = index == m_cuts.size() ? m_body.size() - 1 : m_cuts[index];
        const char before = m_body[first];
        const char after = m_body[last];
        m_body[first] = '[';
        m_body[last] = ']';
        use(std::string_view(m_body).substr(first, last - first + 1));
        m_body[first] = before;
        m_body[last] = after;
        ++m_served;
        if (!m_handed_out[index]) {
            m_handed_out[index] = true;
            --m_unserved;
        }
    }

private:
    std::string m_body;
    std::vector<std::size_t> m_cuts;
    std::size_t m_served = 0;
    std::vector<bool> m_handed_out = std::vector<bool>(count());
    std::size_t m_unserved = count();
};

} // namespace quillmarsh
