// The command bridge's parts that the windows and the application are made with (see
// application.h for the protocol).
#pragma once

#include "shell/application.h"

#include "commands/reply_parts.h"

#include <cstdint>
#include <map>
#include <string>

namespace quillmarsh::shell {

// The parts of a window's big replies, kept until the page has fetched each of them. Only the
// newest few are kept, so a page that went away in the middle leaves little behind.
class ReplyPartStore {
public:
    std::uint64_t keep(ReplyParts parts);
    // Null when `id` is unknown or was dropped.
    [[nodiscard]] ReplyParts* find(std::uint64_t id);
    void forget(std::uint64_t id);

private:
    static constexpr std::size_t kKept = 4;
    std::uint64_t m_next_id = 1;
    std::map<std::uint64_t, ReplyParts> m_parts;
};

// A new per-run secret: 128 random bits as hexadecimal text.
std::string random_secret();

// The content manager of `window`'s web view: the page's side of the bridge, run at document
// start in the top frame, and the handler that hands its messages to the application.
GObjectPtr<WebKitUserContentManager> bridge_content(Window& window);

} // namespace quillmarsh::shell
