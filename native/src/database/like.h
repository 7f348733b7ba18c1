// The note store's own LIKE (two arguments) and LOWER: the same answers as the engine's
// built-in ones, found faster, registered on the store's connection in place of them. The search
// statement lower-cases and then matches the full title and content of every page; the engine's
// matcher walks pattern and text one decoded character at a time and retries the rest of the
// pattern from every candidate position (O(n·m)), and with its byte-at-a-time LOWER that
// dominated search time. The LIKE here splits the pattern at "%" and finds each literal piece
// with a byte search, falling back to a character-wise matcher of the same rules only where
// that is not exact.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace quillmarsh {

// Matches texts against LIKE patterns with the engine's default rules (no ESCAPE clause): the
// ASCII letters compare without regard to case, every other character exactly (characters as
// the engine reads UTF-8, ill-formed sequences included); "%" matches any run of characters,
// "_" exactly one. Pattern and text end at their first NUL byte, as they do for the engine.
// Keeps a scratch buffer between calls, so one matcher serves one thread at a time.
class LikeMatcher {
public:
    [[nodiscard]] bool matches(std::string_view pattern, std::string_view text);

private:
    std::string m_folded_pattern;
};

// Installs the matcher as the connection's two-argument `like` function, so that every
// "X LIKE Y" without ESCAPE on this connection runs like(Y, X) through it: NULL in gives NULL,
// a BLOB gives 0 where the engine's own LIKE does so, and a pattern longer than the connection's
// LIKE pattern length limit fails with the engine's text "LIKE or GLOB pattern too complex".
// The three-argument form (with ESCAPE) stays the engine's. Returns the engine's result code.
[[nodiscard]] int register_like_function(sqlite3* db);

// Installs the engine's one-argument `lower` again, as a loop that the compiler vectorises: the
// search lower-cases the full title and content of every page before LIKE sees them, and the
// engine's byte-at-a-time table lookup was the next largest cost. Same results: ASCII capitals
// lower-cased, every other byte (NUL included) kept, NULL for NULL. Returns the engine's code.
[[nodiscard]] int register_lower_function(sqlite3* db);

} // namespace quillmarsh
