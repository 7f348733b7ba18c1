// A big reply that is a list of records reaches the page in parts, each a JSON array of whole
// records, so that the page parses one part while the next is still being carried across. The
// page joins the parts' elements in order: the value is the same as that of the whole text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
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
    // The length of the whole reply's text, which is what keeping it holds.
    [[nodiscard]] std::size_t bytes() const { return m_body.size(); }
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

// Kept replies take up to this many bytes (see ReplyPartStore).
inline constexpr std::size_t kKeptReplyBytes = std::size_t{128} << 20;

// The big replies of one page that it is still fetching, by id.
//
// Every reply kept here is one whose call is still open: a reply is forgotten as soon as the
// last of its parts has been handed out, and all of them when the page loads again (the old
// document's fetches end with it). So nothing finished or abandoned is held, and dropping a kept
// reply would fail a call whose command succeeded. The byte bound therefore works at the door:
// a reply that would take what is kept over the budget is not kept but goes whole, as short
// replies do, which is slower for the page to take in but loses nothing. A reply is always
// kept when nothing else is, so even the biggest list comes in parts on its own.
class ReplyPartStore {
public:
    explicit ReplyPartStore(std::size_t budget = kKeptReplyBytes) : m_budget(budget) {}

    // Whether a reply of `bytes` may be kept now; when not, it is to be sent whole.
    [[nodiscard]] bool takes(std::size_t bytes) const {
        return m_parts.empty() || bytes <= m_budget - std::min(m_budget, m_bytes);
    }
    // Keeps `parts` (which takes() allowed) until each part has been served; answers its id.
    std::uint64_t keep(ReplyParts parts) {
        m_bytes += parts.bytes();
        const std::uint64_t id = m_next_id++;
        m_parts.emplace(id, std::move(parts));
        return id;
    }

    // Hands part `index` of reply `id` to `use` (as ReplyParts::with_part); answers false when
    // no such part is kept. The reply is forgotten once each of its parts has been handed out.
    template <typename Use>
    bool serve(std::uint64_t id, std::size_t index, Use&& use) {
        const auto found = m_parts.find(id);
        if (found == m_parts.end() || index >= found->second.count()) {
            return false;
        }
        found->second.with_part(index, std::forward<Use>(use));
        if (found->second.all_served()) {
            m_bytes -= found->second.bytes();
            m_parts.erase(found);
        }
        return true;
    }

    // Forgets every kept reply: the page they were for has gone.
    void forget_all() {
        m_parts.clear();
        m_bytes = 0;
    }

    [[nodiscard]] std::size_t kept() const { return m_parts.size(); }
    [[nodiscard]] std::size_t kept_bytes() const { return m_bytes; }

private:
    std::size_t m_budget;
    std::size_t m_bytes = 0;
    std::uint64_t m_next_id = 1;
    std::map<std::uint64_t, ReplyParts> m_parts;
};

} // namespace quillmarsh
