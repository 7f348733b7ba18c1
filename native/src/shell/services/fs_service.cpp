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
#include <system_error>
#include <vector>

namespace quillmarsh::shell {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Runs `body` with the path of argument `key`, expanded, resolved and checked against the
// file-system scope, or answers why it is refused. `body` works on the path itself, or with
// `target` on what a final link leads to, which is what a whole-file read or write opens.
template <typename Body>
void with_path(ServiceCall& call, const char* key, bool follow, Body&& body, bool target = false) {
    const auto text = text_arg(call.args, key);
    if (!text) {
        reply_error(call, "invalid args `" + std::string(key) + "` for command `" + call.command +
                              "`: expected a path text");
        return;
    }
    const ScopeVariables folders{call.app.app_data_dir().value_or(fs::path()),
                                 call.app.app_local_data_dir().value_or(fs::path())};
    const auto scoped = resolve_scoped_path(*text, call.app.context().permissions, folders, follow);
    if (!scoped.ok()) {
        reply_error(call, scoped.error);
        return;
    }
    body(target ? scoped.target : scoped.path);
}

// Answers null, or the system's error.
void done(ServiceCall& call, const std::error_code& error) {
    error ? reply_error(call, Error::from_error_code(error)) : reply_ok(call, nullptr);
}

void done(ServiceCall& call, const ErrorOr<void>& result) {
    result.is_error() ? reply_error(call, result.error()) : reply_ok(call, nullptr);
}

std::error_code last_os_error() {
    return {errno, std::system_category()};
}

json file_info_json(const struct stat& info) {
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

// The bytes of a `data` argument: an array of integers 0 to 255, or a text (its UTF-8 bytes).
std::optional<std::string> data_arg(const json& args) {
    const auto found = args.find("data");
    if (found == args.end()) {
        return std::nullopt;
    }
    if (found->is_string()) {
        return found->get<std::string>();
    }
    if (!found->is_array()) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(found->size());
    for (const auto& element : *found) {
        if (!element.is_number_unsigned() || element.get<unsigned long long>() > 255) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(element.get<unsigned int>()));
    }
    return bytes;
}

void fs_exists(ServiceCall& call) {
    with_path(call, "path", false, [&](const fs::path& path) {
        std::error_code error;
        const auto status = fs::symlink_status(path, error);
        reply_ok(call, !error && fs::exists(status));
    });
}

void fs_read_file(ServiceCall& call) {
    const auto body = [&](const fs::path& path) {
        ErrorOr<std::vector<std::uint8_t>> read = read_whole_file(path);
        if (read.is_error()) {
            reply_error(call, read.error());
            return;
        }
        const std::vector<std::uint8_t> bytes = read.release_value();
        if (call.command == "read_text_file") {
            reply_ok(call, std::string(bytes.begin(), bytes.end()));
            return;
        }
        json array = json::array();
        for (const unsigned char byte : bytes) {
            array.push_back(byte);
        }
        reply_ok(call, array);
    };
    with_path(call, "path", true, body, true);
}

void fs_write_file(ServiceCall& call) {
    const auto data = data_arg(call.args);
    if (!data) {
        reply_error(call, "invalid args `data` for command `" + call.command +
                              "`: expected a text or an array of bytes");
        return;
    }
    const auto body = [&](const fs::path& path) {
        const auto& options = options_arg(call.args);
        const WriteMode mode{bool_arg(options, "append", false), bool_arg(options, "create", true),
                             bool_arg(options, "createNew", false), 0644};
        done(call, write_whole_file(path, *data, mode));
    };
    with_path(call, "path", true, body, true);
}

void fs_stat(ServiceCall& call) {
    const bool follow = call.command == "stat";
    with_path(call, "path", follow, [&](const fs::path& path) {
        struct stat info {};
        const int rc = follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
        if (rc != 0) {
            reply_error(call, Error::from_last_errno());
            return;
        }
        reply_ok(call, file_info_json(info));
    });
}

void fs_mkdir(ServiceCall& call) {
    with_path(call, "path", true, [&](const fs::path& path) {
        std::error_code error;
        if (bool_arg(options_arg(call.args), "recursive", false)) {
            fs::create_directories(path, error);
        } else if (::mkdir(path.c_str(), 0755) != 0) {
            error = last_os_error();
        }
        done(call, error);
    });
}

void fs_read_dir(ServiceCall& call) {
    with_path(call, "path", true, [&](const fs::path& path) {
        std::error_code error;
        json entries = json::array();
        for (fs::directory_iterator it(path, error), end; !error && it != end;
             it.increment(error)) {
            const auto status = it->symlink_status();
            entries.push_back({{"name", it->path().filename().string()},
                               {"isDirectory", fs::is_directory(status)},
                               {"isFile", fs::is_regular_file(status)},
                               {"isSymlink", fs::is_symlink(status)}});
        }
        error ? reply_error(call, Error::from_error_code(error)) : reply_ok(call, entries);
    });
}

void fs_remove(ServiceCall& call) {
    with_path(call, "path", false, [&](const fs::path& path) {
        std::error_code error;
        if (bool_arg(options_arg(call.args), "recursive", false)) {
            fs::remove_all(path, error);
        } else if (::remove(path.c_str()) != 0) {
            error = last_os_error();
        }
        done(call, error);
    });
}

// "rename" moves the entry itself, a link included; "copy_file" copies what a link leads to.
void fs_rename_or_copy(ServiceCall& call) {
    const bool rename = call.command == "rename";
    with_path(call, rename ? "oldPath" : "fromPath", !rename, [&](const fs::path& from) {
        with_path(call, rename ? "newPath" : "toPath", true, [&](const fs::path& to) {
            std::error_code error;
            rename ? fs::rename(from, to, error)
                   : (void)fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
            done(call, error);
        });
    });
}

void fs_truncate(ServiceCall& call) {
    with_path(call, "path", true, [&](const fs::path& path) {
        const auto length = call.args.value("len", 0LL);
        std::error_code error;
        if (::truncate(path.c_str(), static_cast<off_t>(length)) != 0) {
            error = last_os_error();
        }
        done(call, error);
    });
}

constexpr std::array<ServiceCommand<ServiceCall>, 13> kFsCommands{{
    {"exists", fs_exists},
    {"read_file", fs_read_file},
    {"read_text_file", fs_read_file},
    {"write_file", fs_write_file},
    {"write_text_file", fs_write_file},
    {"stat", fs_stat},
    {"lstat", fs_stat},
    {"mkdir", fs_mkdir},
    {"read_dir", fs_read_dir},
    {"remove", fs_remove},
    {"rename", fs_rename_or_copy},
    {"copy_file", fs_rename_or_copy},
    {"truncate", fs_truncate},
}};

} // namespace

Service file_system_service() {
    return {"fs", [](ServiceCall& call) { run_service_command(kFsCommands, call); }};
}

} // namespace quillmarsh::shell
