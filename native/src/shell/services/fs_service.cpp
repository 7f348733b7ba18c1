// The file-system service: reads, writes, listings, metadata, folders, renames, copies and
// removals. It works only on the paths that the file-system scope admits (app/fs_scope.h),
// checked before anything is touched.
#include "shell/services/service_table.h"

#include "app/fs_scope.h"
#include "system/error.h"
#include "system/whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace quillmarsh::shell {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The path of argument `key`, expanded, resolved and checked against the file-system scope, or
// why it is refused. It is the path itself, or with `target` what a final link leads to, which is
// what a whole-file read or write opens.
ErrorOr<fs::path> scoped_path(ServiceCall& call, std::string_view key, bool follow,
                              bool target = false) {
    // The argument must be a string; any other kind is refused here, before the app's folders are
    // read or the scope is consulted.
    QM_TRY_ASSIGN(const std::string text, decode_string(argument(call, key)));
    // A folder the app cannot give is passed as an empty path rather than failing the call, so
    // only paths that use it are affected.
    const ScopeVariables folders{call.app.app_data_dir().value_or(fs::path()),
                                 call.app.app_local_data_dir().value_or(fs::path())};
    // `follow` reaches the resolver, so the check is made on the same path that the caller then
    // operates on, with or without the final link followed.
    QM_TRY_ASSIGN(const ScopedPath scoped,
                  resolve_scoped_path(text, call.app.context().permissions, folders, follow));
    return target ? scoped.target : scoped.path;
}

// The call's "options" object.
ErrorOr<CallArguments> options_of(ServiceCall& call) {
    return decode_optional_object(argument(call, "options"));
}

// The option `key` of `options`, a boolean that is `fallback` when absent.
ErrorOr<bool> option(ServiceCall& call, const CallArguments& options, std::string_view key,
                     bool fallback) {
    // The key is read inside the "options" object, so a refusal names both `options` and the key.
    return flag(argument_in(call, options, "options", key), fallback);
}

// The answer of a call that gives nothing: null, or the system's error.
ErrorOr<json> nothing_or(const std::error_code& error) {
    // A default-constructed error_code is false, so only a set error becomes the reply's error;
    // success answers JSON null.
    if (error) {
        return Error::from_error_code(error);
    }
    return json(nullptr);
}

// The same answer for the whole-file writer's result: its error, or null.
ErrorOr<json> nothing_or(const ErrorOr<void>& result) {
    if (result.is_error()) {
        return result.error();
    }
    return json(nullptr);
}

// The `readonly` field looks only at the owner's write bit, not at who is running the process;
// `mode` is the raw st_mode, type bits included.
json file_info_json(const struct stat& info) {
    // Whole milliseconds since the epoch, sub-millisecond part dropped: tv_sec 2 and tv_nsec
    // 345678901 give 2000 + 345 = 2345.
    const auto millis = [](const timespec& time) {
        return static_cast<long long>(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
    };
    return {{"isFile", S_ISREG(info.st_mode)},
            {"isDirectory", S_ISDIR(info.st_mode)},
            {"isSymlink", S_ISLNK(info.st_mode)},
            {"size", static_cast<long long>(info.st_size)},
            {"mtime", millis(info.st_mtim)},
            {"atime", millis(info.st_atim)},
            {"readonly", (info.st_mode & S_IWUSR) == 0},
            {"mode", info.st_mode}};
}

// symlink_status does not follow a final link, so a link that leads nowhere still exists; a
// missing path or any status error answers false instead of an error, while a scope refusal is
// still an error.
ErrorOr<json> fs_exists(ServiceCall& call) {
    QM_TRY_ASSIGN(const fs::path path, scoped_path(call, "path", false));
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    return json(!error && fs::exists(status));
}

// Serves both read commands: "read_text_file" puts the bytes into a string as they are, without
// checking their encoding, and "read_file" answers an array of numbers.
ErrorOr<json> fs_read_file(ServiceCall& call) {
    // With `target`, the path checked is what a final link leads to, since the whole-file read
    // opens through the link.
    QM_TRY_ASSIGN(const fs::path path, scoped_path(call, "path", true, true));
    QM_TRY_ASSIGN(const std::vector<std::uint8_t> bytes, read_whole_file(path));
    if (call.command == "read_text_file") {
        return json(std::string(bytes.begin(), bytes.end()));
    }
    // Each byte becomes a number 0 to 255: the bytes 0x48 0x69 give [72, 105].
    json array = json::array();
    for (const unsigned char byte : bytes) {
        array.push_back(byte);
    }
    return array;
}

// Serves "write_file" and "write_text_file" alike; the command is not inspected, because the data
// decoder takes either an array or a text.
ErrorOr<json> fs_write_file(ServiceCall& call) {
    // The bytes of `data`: an array of integers 0 to 255, or a text (its UTF-8 bytes).
    QM_TRY_ASSIGN(const std::string data, decode_string_or_bytes(argument(call, "data")));
    // Data and options are decoded before the path, so a malformed option is refused before the
    // scope is consulted.
    QM_TRY_ASSIGN(const CallArguments options, options_of(call));
    QM_TRY_ASSIGN(const bool append, option(call, options, "append", false));
    QM_TRY_ASSIGN(const bool create, option(call, options, "create", true));
    QM_TRY_ASSIGN(const bool create_new, option(call, options, "createNew", false));
    QM_TRY_ASSIGN(const fs::path path, scoped_path(call, "path", true, true));
    // New files get mode 0644, narrowed by the process umask; append, create and createNew go to
    // the writer unchanged.
    return nothing_or(write_whole_file(path, data, WriteMode{append, create, create_new, 0644}));
}

ErrorOr<json> fs_stat(ServiceCall& call) {
    // "stat" follows a final link and "lstat" reports the link itself; the scope check uses the
    // same choice, so the checked path is the one examined.
    const bool follow = call.command == "stat";
    QM_TRY_ASSIGN(const fs::path path, scoped_path(call, "path", follow));
    struct stat info {};
    const int rc = follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (rc != 0) {
        // Must run right after the failed call, before anything else can change errno.
        return Error::from_last_errno();
    }
    return file_info_json(info);
}

ErrorOr<json> fs_mkdir(ServiceCall& call) {
    QM_TRY_ASSIGN(const CallArguments options, options_of(call));
    QM_TRY_ASSIGN(const bool recursive, option(call, options, "recursive", false));
    QM_TRY_ASSIGN(const fs::path path, scoped_path(call, "path", true));
    // create_directories makes every missing parent and reports no error when the folder already
    // exists; the plain ::mkdir below fails with EEXIST in that case and ENOENT when the parent is
    // missing.
    if (recursive) {
        std::error_code error;
        fs::create_directories(path, error);
        return nothing_or(error);
    }
    // 0755 is further narrowed by the process umask.
    if (::mkdir(path.c_str(), 0755) != 0) {
        return Error::from_last_errno();
    }
    return json(nullptr);
}

// Lists one level only, in the order the directory yields, without "." or "..".
ErrorOr<json> fs_read_dir(ServiceCall& call) {
    QM_TRY_ASSIGN(const fs::path path, scoped_path(call, "path", true));
    std::error_code error;
    json entries = json::array();
    // Any error, from opening, stepping or an entry's status, ends the loop, and the entries
    // gathered so far are dropped.
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        // The entry's own status, links not followed: a link to a folder answers isSymlink true
        // and isDirectory false.
        const auto status = it->symlink_status(error);
        if (error) {
            break;
        }
        entries.push_back({{"name", it->path().filename().string()},
                           {"isDirectory", fs::is_directory(status)},
                           {"isFile", fs::is_regular_file(status)},
                           {"isSymlink", fs::is_symlink(status)}});
    }
    if (error) {
        return Error::from_error_code(error);
    }
    return entries;
}

ErrorOr<json> fs_remove(ServiceCall& call) {
    QM_TRY_ASSIGN(const CallArguments options, options_of(call));
    QM_TRY_ASSIGN(const bool recursive, option(call, options, "recursive", false));
    // The final link is not followed, so removing a link removes the link itself, not what it
    // leads to.
    QM_TRY_ASSIGN(const fs::path path, scoped_path(call, "path", false));
    if (recursive) {
        std::error_code error;
        // remove_all deletes the tree beneath the path too, and a path that does not exist is not
        // an error.
        fs::remove_all(path, error);
        return nothing_or(error);
    }
    // ::remove deletes a file or an empty folder; a folder with contents fails without
    // `recursive`.
    if (::remove(path.c_str()) != 0) {
        return Error::from_last_errno();
    }
    return json(nullptr);
}

// "rename" moves the entry itself, a link included; "copy_file" copies what a link leads to.
ErrorOr<json> fs_rename_or_copy(ServiceCall& call) {
    // The source of a rename is resolved without following a final link, a copy's with it; the
    // destination is always resolved following links.
    const bool rename = call.command == "rename";
    QM_TRY_ASSIGN(const fs::path from, scoped_path(call, rename ? "oldPath" : "fromPath", !rename));
    QM_TRY_ASSIGN(const fs::path to, scoped_path(call, rename ? "newPath" : "toPath", true));
    std::error_code error;
    // The void cast makes both branches of the conditional void, discarding copy_file's boolean;
    // copying replaces an existing destination file.
    rename ? fs::rename(from, to, error)
           : (void)fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    return nothing_or(error);
}

ErrorOr<json> fs_truncate(ServiceCall& call) {
    QM_TRY_ASSIGN(const fs::path path, scoped_path(call, "path", true));
    QM_TRY_ASSIGN(const std::optional<std::int64_t> length,
                  decode_optional_int64(argument(call, "len")));
    // An absent "len" truncates to 0, emptying the file; a length beyond the current size extends
    // it with zero bytes.
    if (::truncate(path.c_str(), static_cast<off_t>(length.value_or(0))) != 0) {
        return Error::from_last_errno();
    }
    return json(nullptr);
}

// The array's size must equal the row count, 13; paired commands share a handler, which branches
// on call.command.
constexpr std::array<ServiceCommand<ServiceCall>, 13> kFsCommands{{
    {"exists", answer_with<fs_exists>},
    {"read_file", answer_with<fs_read_file>},
    {"read_text_file", answer_with<fs_read_file>},
    {"write_file", answer_with<fs_write_file>},
    {"write_text_file", answer_with<fs_write_file>},
    {"stat", answer_with<fs_stat>},
    {"lstat", answer_with<fs_stat>},
    {"mkdir", answer_with<fs_mkdir>},
    {"read_dir", answer_with<fs_read_dir>},
    {"remove", answer_with<fs_remove>},
    {"rename", answer_with<fs_rename_or_copy>},
    {"copy_file", answer_with<fs_rename_or_copy>},
    {"truncate", answer_with<fs_truncate>},
}};

} // namespace

Service file_system_service() {
    // A command with no row in the table is answered as unavailable by run_service_command.
    return {"fs", [](ServiceCall& call) { run_service_command(kFsCommands, call); }};
}

} // namespace quillmarsh::shell
