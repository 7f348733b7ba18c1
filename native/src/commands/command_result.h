// The outcome of a command body, and of decoding one of its arguments: either the value or the
// error text that rejects the page's call. Error texts travel to the page unchanged, so whoever
// makes one writes the whole sentence the user may see; nothing on the way adds words to it.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace quillmarsh {

// The result of a command that returns nothing; the bridge writes it as JSON null.
struct Nothing {};

// Wraps an error text so that a `CommandResult<std::string>` can tell it from a value.
struct CommandError {
    std::string message;
};

template <typename T>
class [[nodiscard]] CommandResult {
public:
    using value_type = T;

    CommandResult(T value) : m_value(std::move(value)) {}
    CommandResult(CommandError error) : m_error(std::move(error.message)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only valid when ok().
    T& value() { return *m_value; }
    const T& value() const { return *m_value; }
    // Only meaningful when !ok().
    const std::string& error() const { return m_error; }

private:
    std::optional<T> m_value;
    std::string m_error;
};

} // namespace quillmarsh
