// One way to fail, for every room of the program: an `Error` says what went wrong, `ErrorOr<T>`
// is a value or an error, and `QM_TRY` passes an error up, so that a run of fallible steps reads
// as a list of one line each.
//
// An error's text is whole: it travels to the page, to standard error or to a dialog unchanged,
// so whoever makes one writes the whole sentence the user may see. The one thing a caller on the
// way may add is context, in front: what it was doing when the failure came (`with_context`),
// and only where no reader expects the text as it stands (the commands' error texts go to the
// page exactly as they were made).
// Nothing in the core throws across its API; failures are values.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillmarsh {

class Error {
public:
    enum class Kind {
        Os,      // a system call failed: the system's message and " (os error N)"
        Engine,  // the note store failed: the engine's extended result code and message, or one
                 // of the store's own failures (code 0, database/store_error.h)
        Refusal, // a plain text: a refused argument, "unknown path", a start-up failure
    };

    // The system's error `code` (an errno value): "<the system's message> (os error <code>)",
    // for example "No space left on device (os error 28)".
    [[nodiscard]] static Error from_errno(int code);
    // The error that the last failed system call left in errno.
    [[nodiscard]] static Error from_last_errno();
    // An error of the standard library's (std::filesystem's), in the same form.
    [[nodiscard]] static Error from_error_code(const std::error_code& code);

    // An engine failure, with the engine's extended result code and the text that the note
    // store words for it (database/store_error.h), which alone knows the engine.
    [[nodiscard]] static Error engine(int extended_code, std::string message);

    // A refusal whose text is `text` as it is.
    [[nodiscard]] static Error refusal(std::string text);

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    // The errno value for `Kind::Os`, the engine's extended result code for `Kind::Engine` (0
    // for the store's own failures), 0 for a refusal.
    [[nodiscard]] int code() const noexcept { return m_code; }
    // Whether this is the system's error `code`.
    [[nodiscard]] bool is_errno(int code) const noexcept {
        return m_kind == Kind::Os && m_code == code;
    }
    // The whole text, to be shown as it is.
    [[nodiscard]] const std::string& message() const noexcept { return m_message; }

    // The same failure, its text preceded by `context` and ": ", for example "Failed to
    // initialize database: unable to open database file". The kind and the code stay.
    [[nodiscard]] Error with_context(std::string_view context) && {
        m_message.insert(0, std::string(context) + ": ");
        return std::move(*this);
    }
    [[nodiscard]] Error with_context(std::string_view context) const& {
        return Error(*this).with_context(context);
    }

private:
    Error(Kind kind, int code, std::string message)
        : m_kind(kind), m_code(code), m_message(std::move(message)) {}

    Kind m_kind;
    int m_code;
    std::string m_message;
};

// Writes the error's text, as `message()` gives it.
std::ostream& operator<<(std::ostream& out, const Error& error);

namespace detail {
// Ends the program at a misuse of a result (its value taken from an error, or its error from a
// value): checked in every build, since going on would read a value that is not there.
[[noreturn]] void misused_result(const char* what);
} // namespace detail

// Either a value of type T or an `Error`. Ask `is_error()` (or test it as a bool) before taking
// the value or the error; taking the one it does not hold ends the program. There is no default
// constructor, so `return {};` cannot pass for a value; `ErrorOr<void>` below is the exception.
template <typename T>
class [[nodiscard]] ErrorOr {
public:
    using value_type = T;

    ErrorOr(T value) : m_storage(std::in_place_index<0>, std::move(value)) {}
    ErrorOr(Error error) : m_storage(std::in_place_index<1>, std::move(error)) {}

    // Builds the value from anything it can be built from, so that `return std::nullopt;` or
    // returning a list by value works without naming T.
    template <typename U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
             !std::is_same_v<std::remove_cvref_t<U>, Error> &&
             !std::is_same_v<std::remove_cvref_t<U>, ErrorOr>) ErrorOr(U&& value)
        : m_storage(std::in_place_index<0>, std::forward<U>(value)) {}

    [[nodiscard]] bool is_ok() const noexcept { return m_storage.index() == 0; }
    [[nodiscard]] bool is_error() const noexcept { return m_storage.index() == 1; }
    explicit operator bool() const noexcept { return is_ok(); }

    [[nodiscard]] T& value() & {
        check_value();
        return *std::get_if<0>(&m_storage);
    }
    [[nodiscard]] const T& value() const& {
        check_value();
        return *std::get_if<0>(&m_storage);
    }
    // Moves the value out; the result must not be used for its value afterwards.
    [[nodiscard]] T release_value() {
        check_value();
        return std::move(*std::get_if<0>(&m_storage));
    }

    [[nodiscard]] const Error& error() const& {
        check_error();
        return *std::get_if<1>(&m_storage);
    }
    [[nodiscard]] Error release_error() {
        check_error();
        return std::move(*std::get_if<1>(&m_storage));
    }

private:
    void check_value() const {
        if (!is_ok())
            detail::misused_result("the value of a result that holds an error");
    }
    void check_error() const {
        if (!is_error())
            detail::misused_result("the error of a result that holds a value");
    }

    std::variant<T, Error> m_storage;
};

// The result of a step whose success carries no value. A default-constructed result is
// success, so `return {};` ends such a step well.
template <>
class [[nodiscard]] ErrorOr<void> {
public:
    using value_type = void;

    ErrorOr() = default;
    ErrorOr(Error error) : m_error(std::move(error)) {}

    [[nodiscard]] bool is_ok() const noexcept { return !m_error.has_value(); }
    [[nodiscard]] bool is_error() const noexcept { return m_error.has_value(); }
    explicit operator bool() const noexcept { return is_ok(); }

    [[nodiscard]] const Error& error() const& {
        if (!is_error())
            detail::misused_result("the error of a result that holds a value");
        return *m_error;
    }
    [[nodiscard]] Error release_error() {
        if (!is_error())
            detail::misused_result("the error of a result that holds a value");
        return std::move(*m_error);
    }

private:
    std::optional<Error> m_error;
};

} // namespace quillmarsh

#define QM_TRY_CONCAT_INNER_(a, b) a##b
#define QM_TRY_CONCAT_(a, b) QM_TRY_CONCAT_INNER_(a, b)

// Evaluates an `ErrorOr` expression and returns its error from the enclosing function (whose
// return type is any `ErrorOr`) when it failed.
#define QM_TRY(expression)                                                                         \
    do {                                                                                           \
        auto qm_try_result_ = (expression);                                                        \
        if (qm_try_result_.is_error())                                                             \
            return qm_try_result_.release_error();                                                 \
    } while (false)

// Evaluates an `ErrorOr<T>` expression; on failure returns its error, otherwise initialises the
// declaration with the value: `QM_TRY_ASSIGN(auto rows, statement.query_all(...));`.
#define QM_TRY_ASSIGN(declaration, expression)                                                     \
    QM_TRY_ASSIGN_IMPL_(QM_TRY_CONCAT_(qm_try_result_, __LINE__), declaration, expression)

#define QM_TRY_ASSIGN_IMPL_(temporary, declaration, expression)                                    \
    auto temporary = (expression);                                                                 \
    if (temporary.is_error())                                                                      \
        return temporary.release_error();                                                          \
    declaration = temporary.release_value()
