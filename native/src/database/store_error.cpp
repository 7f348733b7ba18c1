// The texts of the note store's failures.
#include "database/store_error.h"

#include <sqlite3.h>

#include <string>

namespace quillmarsh::store_error {
namespace {

// Own failures go through Error::engine with code 0, which is SQLITE_OK, so in can_pass they mask
// to 0 and match none of its cases.
Error own(std::string text) {
    return Error::engine(0, std::move(text));
}

} // namespace

// Without a message the code is described by sqlite3_errstr, so code 5 gives "Error code 5:
// database is locked".
Error engine_failure(int extended_code, const char* message) {
    if (message != nullptr)
        return Error::engine(extended_code, message);
    std::string text = "Error code " + std::to_string(extended_code) + ": ";
    text += sqlite3_errstr(extended_code);
    return Error::engine(extended_code, std::move(text));
}

// The low byte of an extended code is its primary code: 266, a read I/O failure, masks to 10,
// SQLITE_IOERR, and returns true, while 2067, a unique-constraint failure, masks to 19 and returns
// false.
bool can_pass(const Error& error) {
    if (error.kind() != Error::Kind::Engine)
        return false;
    switch (error.code() & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_IOERR:
        return true;
    default:
        return false;
    }
}

Error invalid_path(std::string_view shown_path) {
    return own("Invalid path: " + std::string(shown_path));
}

Error nul_in_path(std::size_t position) {
    return own("nul byte found in provided data at position: " + std::to_string(position));
}

Error single_threaded_engine() {
    return own("SQLite was compiled or configured for single-threaded use only");
}

Error foreign_keys_unavailable() {
    return own("SQLite did not switch on foreign key enforcement for the connection");
}

// A REAL in column 2 named position reads "Invalid column type Real at index: 2, name: position".
Error invalid_column_type(std::string_view storage_class, int index, std::string_view name) {
    std::string text = "Invalid column type ";
    text += storage_class;
    text += " at index: " + std::to_string(index) + ", name: ";
    text += name;
    return own(std::move(text));
}

// A value of 3000000000 at column 5 reads "Integer 3000000000 out of range at index 5".
Error integer_out_of_range(long long value, int index) {
    return own("Integer " + std::to_string(value) + " out of range at index " +
               std::to_string(index));
}

// The reason follows after a comma and a space, unchanged.
Error text_conversion(int index, std::string_view reason) {
    std::string text = "Conversion error from type Text at index: " + std::to_string(index) + ", ";
    text += reason;
    return own(std::move(text));
}

Error invalid_column_index(int index) {
    return own("Invalid column index: " + std::to_string(index));
}

// Two values for a statement with three parameters read "Got 2, needed 3".
Error wrong_parameter_count(std::size_t given, std::size_t needed) {
    return own("Wrong number of parameters passed to query. Got " + std::to_string(given) +
               ", needed " + std::to_string(needed));
}

Error multiple_statements() {
    return own("Multiple statements provided");
}

Error execute_returned_results() {
    return own("Execute returned results - did you mean to call query?");
}

Error query_returned_no_rows() {
    return own("Query returned no rows");
}

} // namespace quillmarsh::store_error
