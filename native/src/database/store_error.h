// The note store's own failures, beside the engine's: each is an `Error` of the engine form with
// code 0, and its text is part of the program's interface (the commands return it to the page
// unchanged and the settings dialog shows it), so each is built in one place.
#pragma once

#include "system/error.h"

#include <cstddef>
#include <string_view>

namespace quillmarsh::store_error {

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
