// The note store's error value and the small result type that every fallible call returns.
//
// Nothing in the core throws across its API: an operation either hands back its value or a
// `DbError` whose `message()` is the exact text that the commands pass on to the page. The
// `QM_TRY` macros give the early return that keeps the step-by-step code readable.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillmarsh {

// One failure of the note store: either an engine failure (its extended result code and the
// engine's message text) or one of the note store's own failures. The message text is final:
// callers show it unchanged and add no words of their own.
class DbError {
public:
    enum class Kind {
        Engine,                 // the engine refused a prepare, step or open
        InvalidPath,            // the data directory's path is not valid Unicode
        NulInPath,              // the data directory's path holds a NUL byte
        SingleThreadedEngine,   // the engine was built without thread support
        ForeignKeysUnavailable, // the engine would not switch foreign-key enforcement on
        InvalidColumnType,      // a row value of the wrong storage class
        IntegerOutOfRange,      // an INTEGER that does not fit a 32-bit field
        TextConversion,         // a TEXT value whose bytes are not valid UTF-8
        InvalidColumnIndex,     // a read past the statement's last column
        WrongParameterCount,    // binding more or fewer values than the statement takes
        MultipleStatements,     // a statement text holding a second statement
        ExecuteReturnedResults, // a write statement that produced a row
        QueryReturnedNoRows,    // a one-row query without a row
    };

    // An engine failure. With a message, that message is the text; without one (the engine
    // gave none), the text is "Error code {code}: {description}".
    [[nodiscard]] static DbError engine(int extended_code, std::optional<std::string> message);

    [[nodiscard]] static DbError invalid_path(std::string_view shown_path);
    [[nodiscard]] static DbError nul_in_path(std::size_t position);
    [[nodiscard]] static DbError single_threaded_engine();
    [[nodiscard]] static DbError foreign_keys_unavailable();
    // `storage_class` is one of "Null", "Integer", "Real", "Text", "Blob".
    [[nodiscard]] static DbError invalid_column_type(std::string_view storage_class, int index,
                                                     std::string_view name);
    [[nodiscard]] static DbError integer_out_of_range(long long value, int index);
    [[nodiscard]] static DbError text_conversion(int index, std::string_view reason);
    [[nodiscard]] static DbError invalid_column_index(int index);
    [[nodiscard]] static DbError wrong_parameter_count(std::size_t given, std::size_t needed);
    [[nodiscard]] static DbError multiple_statements();
    [[nodiscard]] static DbError execute_returned_results();
    [[nodiscard]] static DbError query_returned_no_rows();

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    // The engine's extended result code for `Kind::Engine`; 0 for the note store's own failures.
    [[nodiscard]] int code() const noexcept { return m_code; }
    [[nodiscard]] const std::string& message() const noexcept { return m_message; }

private:
    DbError(Kind kind, int code, std::string message)
        : m_kind(kind), m_code(code), m_message(std::move(message)) {}

    Kind m_kind;
    int m_code;
    std::string m_message;
};

// Either a value of type T or a `DbError`. Ask `is_ok()` (or test it as a bool) before taking
// the value or the error; taking the wrong one is a programming error caught by an assertion.
template <typename T>
class [[nodiscard]] Result {
public:
    using value_type = T;

    Result(T value) : m_storage(std::in_place_index<0>, std::move(value)) {}
    Result(DbError error) : m_storage(std::in_place_index<1>, std::move(error)) {}

    // Builds the value from anything it can be built from, so that `return std::nullopt;` or
    // returning a list by value works without naming T.
    template <typename U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
             !std::is_same_v<std::remove_cvref_t<U>, DbError> &&
             !std::is_same_v<std::remove_cvref_t<U>, Result>) Result(U&& value)
        : m_storage(std::in_place_index<0>, std::forward<U>(value)) {}

    [[nodiscard]] bool is_ok() const noexcept { return m_storage.index() == 0; }
    [[nodiscard]] bool is_error() const noexcept { return m_storage.index() == 1; }
    explicit operator bool() const noexcept { return is_ok(); }

    [[nodiscard]] T& value() & {
        assert(is_ok());
        return std::get<0>(m_storage);
    }
    [[nodiscard]] const T& value() const& {
        assert(is_ok());
        return std::get<0>(m_storage);
    }
    // Moves the value out; the result must not be used for its value afterwards.
    [[nodiscard]] T release_value() {
        assert(is_ok());
        return std::move(std::get<0>(m_storage));
    }

    [[nodiscard]] const DbError& error() const& {
        assert(is_error());
        return std::get<1>(m_storage);
    }
    [[nodiscard]] DbError release_error() {
        assert(is_error());
        return std::move(std::get<1>(m_storage));
    }

private:
    std::variant<T, DbError> m_storage;
};

// The result of an operation whose success carries no value. A default-constructed result is
// success, so `return {};` ends such an operation well.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(DbError error) : m_error(std::move(error)) {}

    [[nodiscard]] bool is_ok() const noexcept { return !m_error.has_value(); }
    [[nodiscard]] bool is_error() const noexcept { return m_error.has_value(); }
    explicit operator bool() const noexcept { return is_ok(); }

    [[nodiscard]] const DbError& error() const& {
        assert(is_error());
        return *m_error;
    }
    [[nodiscard]] DbError release_error() {
        assert(is_error());
        return std::move(*m_error);
    }

private:
    std::optional<DbError> m_error;
};

} // namespace quillmarsh

#define QM_TRY_CONCAT_INNER_(a, b) a##b
#define QM_TRY_CONCAT_(a, b) QM_TRY_CONCAT_INNER_(a, b)

// Evaluates a `Result` expression and returns its error from the enclosing function (whose
// return type is any `Result`) when it failed.
#define QM_TRY(expression)                                                                         \
    do {                                                                                           \
        auto qm_try_result_ = (expression);                                                        \
        if (qm_try_result_.is_error())                                                             \
            return qm_try_result_.release_error();                                                 \
    } while (false)

// Evaluates a `Result<T>` expression; on failure returns its error, otherwise initialises the
// declaration with the value: `QM_TRY_ASSIGN(auto rows, statement.query_all(...));`.
#define QM_TRY_ASSIGN(declaration, expression)                                                     \
    QM_TRY_ASSIGN_IMPL_(QM_TRY_CONCAT_(qm_try_result_, __LINE__), declaration, expression)

#define QM_TRY_ASSIGN_IMPL_(temporary, declaration, expression)                                    \
    auto temporary = (expression);                                                                 \
    if (temporary.is_error())                                                                      \
        return temporary.release_error();                                                          \
    declaration = temporary.release_value()
