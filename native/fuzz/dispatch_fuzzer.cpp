// Feeds arbitrary command names and argument bytes to `dispatch_command` over a real note store
// in a temporary folder. It must never crash, must answer every known name exactly once, and
// must answer no unknown name at all.
//
// Input layout: the first byte chooses the name and the form of the arguments; the rest is the
// argument payload. With the high bit set, the bytes up to the first newline are the name
// itself (so unknown and nearly-known names are tried too); otherwise the byte picks one of the
// commands from the table. Bit 6 sends the payload as a raw-bytes call instead of JSON text.
//
// `perform_backup` writes wherever its argument points, so it runs here against an application
// handle that cannot resolve the data directory: its arguments are decoded in full, and the body
// stops before touching the disk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "commands/dispatch.h"
#include "database/database.h"

namespace {

using namespace quillmarsh;
namespace fs = std::filesystem;

struct Store {
    fs::path dir;
    std::optional<Database> database;
    CommandContext context;
    CommandContext without_data_dir;

    Store() {
        std::string pattern = (fs::temp_directory_path() / "qm-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        dir = pattern;
        // Relative paths in the input (read_attachment) resolve inside the temporary folder.
        fs::current_path(dir);
        ErrorOr<Database> opened = Database::open(dir / "data");
        if (!opened)
            std::abort();
        database.emplace(opened.release_value());
        context.db = &*database;
        fs::path data = dir / "data";
        context.app.app_data_dir = [data]() -> std::optional<fs::path> { return data; };
        without_data_dir.db = &*database;
        without_data_dir.app.app_data_dir = [] { return std::optional<fs::path>(); };
    }

    // libFuzzer ends the process through exit(), which runs this: close the store, then remove
    // the folder with everything the commands wrote.
    ~Store() {
        database.reset();
        std::error_code ignored;
        fs::current_path(fs::temp_directory_path(), ignored);
        fs::remove_all(dir, ignored);
    }
};

Store& store() {
    static Store instance;
    return instance;
}

bool is_known(std::string_view name) {
    for (const CommandSignature& signature : command_signatures())
        if (signature.name == name)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string name;
    if (mode & 0x80) {
        std::size_t newline = rest.find('\n');
        name = std::string(rest.substr(0, newline));
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    } else {
        const auto& table = command_signatures();
        name = std::string(table[mode % table.size()].name);
    }

    CommandArgs args;
    if (mode & 0x40)
        args.kind = CommandArgs::Kind::RawBytes;
    else
        args.json = std::string(rest);

    CommandContext& context = name == "perform_backup" ? store().without_data_dir : store().context;
    int replies = 0;
    bool known = dispatch_command(name, args, context, [&](CommandReply) { ++replies; });
    if (known != is_known(name) || replies != (known ? 1 : 0))
        std::abort();
    return 0;
}
