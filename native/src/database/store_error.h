// The note store's failures: the engine's, worded here, and the store's own, each an `Error` of
// the engine form (the store's own with code 0). Their texts are part of the program's interface
// (the commands return them to the page unchanged and the settings dialog shows them), so each
// is built in one place.
#pragma once

#include "system/error.h"

#include <cstddef>
#include <string_view>

namespace quillmarsh::store_error {

// A failure of the engine with its extended result code and its own message; without one (the
// engine gave none, having no handle to ask), "Error code {code}: {the engine's description of
// the code}".
[[nodiscard]] Error engine_failure(int extended_code, const char* message);

// Whether `error` is one of the store's failures that can pass by themselves: the file busy or
// locked by another program, a full disk, an I/O error. The same call may succeed later, and any
// other call would meet the same failure now; every other failure (a foreign key, a refused
// argument) is the call's own.
[[nodiscard]] bool can_pass(const Error& error);

// The data directory's path is not valid Unicode; `shown_path` is it with U+FFFD for the faults.
[[nodiscard]] Error invalid_path(std::string_view shown_path);
// The data directory's path holds a NUL byte at `position`.
[[nodiscard]] Error nul_in_path(std::size_t position);
// The engine was built without thread support.
[[nodiscard]] Error single_threaded_engine();
// The engine would not switch foreign-key enforcement on.
[[nodiscard]] Error foreign_keys_unavailable();
// A row value of the wrong storage class; `storage_class` is one of "Null", "Integer", "Real",
// "Text", "Blob".
[[nodiscard]] Error invalid_column_type(std::string_view storage_class, int index,
                                        std::string_view name);
// An INTEGER that does not fit a 32-bit field.
[[nodiscard]] Error integer_out_of_range(long long value, int index);
// A TEXT value whose bytes are not valid UTF-8, with the fault's description.
[[nodiscard]] Error text_conversion(int index, std::string_view reason);
// A read past the statement's last column.
[[nodiscard]] Error invalid_column_index(int index);
// Binding more or fewer values than the statement takes.
[[nodiscard]] Error wrong_parameter_count(std::size_t given, std::size_t needed);
// A statement text holding a second statement.
[[nodiscard]] Error multiple_statements();
// A write statement that produced a row.
[[nodiscard]] Error execute_returned_results();
// A one-row query without a row.
[[nodiscard]] Error query_returned_no_rows();

} // namespace quillmarsh::store_error
