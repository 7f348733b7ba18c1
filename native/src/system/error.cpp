// The texts of the three forms of `Error`. The errno form is the system's own words, so the
// user reads what the system says ("Permission denied"), with the number that names it exactly.
#include "system/error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace quillmarsh {

Error Error::from_errno(int code) {
    return from_error_code(std::error_code(code, std::system_category()));
}

Error Error::from_last_errno() {
    return from_errno(errno);
}

Error Error::from_error_code(const std::error_code& code) {
    return {Kind::Os, code.value(),
            code.message() + " (os error " + std::to_string(code.value()) + ")"};
}

Error Error::engine(int extended_code, std::string message) {
    return {Kind::Engine, extended_code, std::move(message)};
}

Error Error::refusal(std::string text) {
    return {Kind::Refusal, 0, std::move(text)};
}

std::ostream& operator<<(std::ostream& out, const Error& error) {
    return out << error.message();
}

namespace detail {

void misused_result(const char* what) {
    std::fprintf(stderr, "quillmarsh: taken %s\n", what);
    std::abort();
}

} // namespace detail
} // namespace quillmarsh
