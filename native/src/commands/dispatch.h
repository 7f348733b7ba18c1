// The command handler: the one entry point through which the page's calls reach the native
// commands. A transport (the web view's bridge, or the loopback test bridge) hands over the
// command name, the arguments as the page sent them, the injected context and a reply channel;
// `dispatch_command` decodes the arguments by the command table, runs the body and answers
// through the channel exactly once.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

class Database;

// The application handle injected as `appHandle`: it resolves the application data directory
// anew on every use, and answers nothing when the directory cannot be resolved.
struct AppHandle {
    std::function<std::optional<std::filesystem::path>()> app_data_dir;
};

// The arguments of one call: JSON text as the page sent it, or a raw-bytes payload (which no
// command accepts, but a transport may carry).
struct CommandArgs {
    enum class Kind { Json, RawBytes };
    Kind kind = Kind::Json;
    std::string json; // the JSON text when kind == Json; empty text means no arguments
};

// One reply: on success `body` is the result as compact JSON text; on failure it is the plain
// error text that rejects the page's call.
struct CommandReply {
    bool ok = false;
    std::string body;
    // For a failure: whether it can pass by itself (the note store busy or locked by another
    // program, a full disk, an I/O error), so that the same call may succeed later and any other
    // call would meet it now as well; false for a failure of the call's own (a refused argument,
    // a foreign key).
    bool can_pass = false;
};

using ReplyChannel = std::function<void(CommandReply)>;

// What the shell injects into every call. `db` is null only when no note store is registered
// (the setup step registers one before the first call).
struct CommandContext {
    Database* db = nullptr;
    AppHandle app;
};

// Runs one request. Returns true when `name` is one of the 26 commands; the reply has then been
// sent, exactly once. Returns false, without replying, for any other name: the transport then
// rejects the call with `command_not_found_message(name)`.
bool dispatch_command(std::string_view name, const CommandArgs& args, CommandContext& context,
                      const ReplyChannel& reply);

// The text with which a transport rejects a call whose name `dispatch_command` did not know.
std::string command_not_found_message(std::string_view name);

} // namespace quillmarsh

namespace quillmarsh {

// One argument of a command as the table declares it: its JSON key (or the injected `db` /
// `appHandle`) and its kind, in decoding order.
struct ArgumentSignature {
    std::string_view key;
    std::string_view kind; // "db", "appHandle", "string", "optional string", "32-bit integer",
                           // "boolean", "optional list of strings", "list of byte values"
};

struct CommandSignature {
    std::string_view name;
    std::vector<ArgumentSignature> arguments;
    std::string_view result; // "nothing", "record", "list of records", "record or none", "text",
                             // "text or none", "bytes"
    std::string_view record; // the record type of a result that holds records ("Workspace",
                             // "Page", "Todo", "Attachment", "Setting"); empty for the others
    // The record that a call replaces whole, every field of it given ("Workspace", "Page", "Todo",
    // "Setting"), and the argument whose text names that record ("id", "key"); empty for the
    // commands that replace none. Of two such calls of the same record, the later one leaves
    // nothing of the earlier one in the store.
    std::string_view replaces;
    std::string_view replaces_key;
};

// The command table's rows, in table order, for tools and tests that list the commands.
const std::vector<CommandSignature>& command_signatures();

// The row of the command `name`, or null when no command has that name.
const CommandSignature* command_signature(std::string_view name);

} // namespace quillmarsh
