// The command dispatcher and its table: all 26 commands the page may call, each with its
// argument keys and kinds in decoding order and the free function that does the work.
//
// A request is handled in four steps: find the name in the table (byte for byte), decode the
// arguments one after another by their kinds (the first that fails answers the request with its
// rejection, and no body runs), run the body, and encode its result by kind as compact JSON.
// Decoding is generic: a table row only declares its arguments, and `run_command` calls the body
// with the decoded values in that order, so a row whose kinds do not fit its body's parameters
// does not compile.
#include "commands/dispatch.h"

#include <exception>
#include <functional>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "commands/arguments.h"
#include "commands/backup.h"
#include "commands/file_commands.h"
#include "commands/record_commands.h"
#include "database/database.h"
#include "database/records.h"
#include "database/store_error.h"
#include "system/json_string.h"
#include "system/unicode.h"

namespace quillmarsh {
namespace {

// The pieces of one request that decoders read from.
struct Request {
    std::string_view command;
    const CallArguments& arguments;
    CommandContext& context;
};

// Argument kinds. Each has its key (for the injected ones, the field name that rejections
// use), the kind name that `command_signatures` shows, and a decoder giving the body's value.
struct InjectedDatabase {
    static constexpr std::string_view kind = "db";
    static constexpr std::string_view key = "db";
    static ErrorOr<std::reference_wrapper<Database>> decode(const Request& request) {
        if (request.context.db == nullptr)
            return state_not_managed(request.command, key);
        return std::ref(*request.context.db);
    }
};

struct InjectedAppHandle {
    static constexpr std::string_view kind = "appHandle";
    static constexpr std::string_view key = "appHandle";
    static ErrorOr<std::reference_wrapper<const AppHandle>> decode(const Request& request) {
        return std::cref(request.context.app);
    }
};

template <auto Decoder, const char* Kind>
struct JsonArgument {
    static constexpr std::string_view kind = Kind;
    std::string_view key;
    auto decode(const Request& request) const {
        return Decoder(ArgumentSite{request.arguments, request.command, key});
    }
};

constexpr char kStringKind[] = "string";
constexpr char kOptionalStringKind[] = "optional string";
constexpr char kInt32Kind[] = "32-bit integer";
constexpr char kBooleanKind[] = "boolean";
constexpr char kOptionalStringListKind[] = "optional list of strings";
constexpr char kBytesKind[] = "list of byte values";

using Text = JsonArgument<decode_string, kStringKind>;
using OptionalText = JsonArgument<decode_optional_string, kOptionalStringKind>;
using Int32 = JsonArgument<decode_int32, kInt32Kind>;
using Boolean = JsonArgument<decode_bool, kBooleanKind>;
using OptionalTextList = JsonArgument<decode_optional_string_list, kOptionalStringListKind>;
using ByteList = JsonArgument<decode_bytes, kBytesKind>;

constexpr InjectedDatabase db;
constexpr InjectedAppHandle app_handle;
constexpr Text text(std::string_view key) {
    return {key};
}
constexpr OptionalText optional_text(std::string_view key) {
    return {key};
}
constexpr Int32 int32(std::string_view key) {
    return {key};
}
constexpr Boolean boolean(std::string_view key) {
    return {key};
}
constexpr OptionalTextList optional_text_list(std::string_view key) {
    return {key};
}
constexpr ByteList bytes(std::string_view key) {
    return {key};
}

// Result encoding, one overload per result kind; a command that returns nothing answers null.
template <typename Record>
requires requires(const Record& r, std::string& out) {
    r.to_json(out);
}
std::string encode(const Record& record) {
    return record.to_json();
}

template <typename Record>
std::string encode(const std::vector<Record>& records) {
    return to_json(records);
}

std::string encode(const std::optional<Page>& page) {
    return to_json(page);
}

std::string encode(const std::string& text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

std::string encode(const std::optional<std::string>& text) {
    return text ? encode(*text) : std::string("null");
}

std::string encode(const std::vector<std::uint8_t>& bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out += ',';
        out += std::to_string(bytes[i]);
    }
    out += ']';
    return out;
}

// The result kind that `command_signatures` shows, one for each `encode` overload.
constexpr std::string_view result_kind(std::type_identity<void>) {
    return "nothing";
}

template <typename Record>
requires requires(const Record& r, std::string& out) {
    r.to_json(out);
}
constexpr std::string_view result_kind(std::type_identity<Record>) {
    return "record";
}

template <typename Record>
constexpr std::string_view result_kind(std::type_identity<std::vector<Record>>) {
    return "list of records";
}

constexpr std::string_view result_kind(std::type_identity<std::optional<Page>>) {
    return "record or none";
}

constexpr std::string_view result_kind(std::type_identity<std::string>) {
    return "text";
}

constexpr std::string_view result_kind(std::type_identity<std::optional<std::string>>) {
    return "text or none";
}

constexpr std::string_view result_kind(std::type_identity<std::vector<std::uint8_t>>) {
    return "bytes";
}

// The record type that `command_signatures` names for a result holding records, as the page's
// own record types are named. A record type without a name here does not compile.
template <typename Record>
struct RecordName;
template <>
struct RecordName<Workspace> {
    static constexpr std::string_view value = "Workspace";
};
template <>
struct RecordName<Page> {
    static constexpr std::string_view value = "Page";
};
template <>
struct RecordName<Todo> {
    static constexpr std::string_view value = "Todo";
};
template <>
struct RecordName<Attachment> {
    static constexpr std::string_view value = "Attachment";
};
template <>
struct RecordName<Setting> {
    static constexpr std::string_view value = "Setting";
};

template <typename Value>
constexpr std::string_view result_record(std::type_identity<Value>) {
    return {};
}

template <typename Record>
requires requires(const Record& r, std::string& out) {
    r.to_json(out);
}
constexpr std::string_view result_record(std::type_identity<Record>) {
    return RecordName<Record>::value;
}

template <typename Record>
constexpr std::string_view result_record(std::type_identity<std::vector<Record>>) {
    return result_record(std::type_identity<Record>{});
}

template <typename Record>
constexpr std::string_view result_record(std::type_identity<std::optional<Record>>) {
    return result_record(std::type_identity<Record>{});
}

template <typename Spec>
using Decoded = typename decltype(std::declval<const Spec&>().decode(
    std::declval<const Request&>()))::value_type;

// Decodes `specs` in order, stopping at the first rejection (later arguments are not looked
// at), then runs `Body` with the values and encodes its result.
template <auto Body, typename... Specs>
CommandReply run_command(const Request& request, const Specs&... specs) {
    std::tuple<const Specs&...> declared(specs...);
    std::tuple<std::optional<Decoded<Specs>>...> values;
    std::optional<Error> rejection;
    auto decode_into = [&](const auto& spec, auto& slot) {
        auto decoded = spec.decode(request);
        if (decoded.is_error()) {
            rejection.emplace(decoded.release_error());
            return false;
        }
        slot.emplace(decoded.release_value());
        return true;
    };
    bool complete = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (decode_into(std::get<I>(declared), std::get<I>(values)) && ...);
    }
    (std::index_sequence_for<Specs...>{});
    if (!complete)
        return {false, rejection->message()};

    auto result = std::apply([](auto&... slot) { return Body(std::move(*slot)...); }, values);
    if (result.is_error())
        return {false, result.error().message(), store_error::can_pass(result.error())};
    if constexpr (std::is_void_v<typename decltype(result)::value_type>)
        return {true, "null"};
    else
        return {true, encode(result.value())};
}

struct CommandEntry {
    CommandSignature signature;
    std::function<CommandReply(const Request&)> run;
};

// What a command replaces whole: the record, and the argument whose text names it.
struct Replaces {
    std::string_view record;
    std::string_view key;
};

template <typename Record>
constexpr Replaces replaces(std::string_view key) {
    return {RecordFields<Record>::record, key};
}

template <auto Body, typename... Specs>
CommandEntry command(std::string_view name, Replaces replaced, Specs... specs) {
    using Value = typename decltype(Body(std::declval<Decoded<Specs>>()...))::value_type;
    return {{name,
             {ArgumentSignature{specs.key, Specs::kind}...},
             result_kind(std::type_identity<Value>{}),
             result_record(std::type_identity<Value>{}),
             replaced.record,
             replaced.key},
            [=](const Request& request) { return run_command<Body>(request, specs...); }};
}

template <auto Body, typename... Specs>
CommandEntry command(std::string_view name, Specs... specs) {
    return command<Body>(name, Replaces{}, specs...);
}

// The command table. Arguments are listed in decoding order; `db` and `appHandle` are injected
// by the shell and never read from the page's JSON. A command that replaces a record whole
// says so before its arguments, with the argument that names the record; the command queue
// lets a later call of the same record stand for an earlier one (commands/command_queue.h).
//
// A big reply goes to the page in parts cut at `},{"id":` (commands/reply_parts.h), which is
// sound only because a reply opening with `[{"id":` is a list of records and records hold no
// objects: that text cannot occur inside a string (its quote would be escaped), so it can only
// be the boundary between two records. A list command whose records held objects would be cut
// inside one; record_list_replies_test.cpp checks every list command below.
const std::vector<CommandEntry>& command_table() {
    using namespace commands;
    static const std::vector<CommandEntry> table = {
        command<create_workspace>("create_workspace", db, text("name"), optional_text("icon"),
                                  optional_text("parentId")),
        command<get_workspaces>("get_workspaces", db),
        command<update_workspace>("update_workspace", replaces<Workspace>("id"), db, text("id"),
                                  text("name"), optional_text("icon"), optional_text("parentId"),
                                  int32("position")),
        command<delete_workspace>("delete_workspace", db, text("id")),
        command<create_page>("create_page", db, text("title"), optional_text("content"),
                             optional_text("workspaceId"), optional_text("parentPageId")),
        command<get_pages>("get_pages", db, optional_text("workspaceId")),
        command<get_page>("get_page", db, text("id")),
        command<update_page>("update_page", replaces<Page>("id"), db, text("id"), text("title"),
                             optional_text("content"), optional_text("workspaceId"),
                             optional_text("parentPageId"), int32("position")),
        command<delete_page>("delete_page", db, text("id")),
        command<search_pages>("search_pages", db, text("query")),
        command<save_attachment>("save_attachment", db, app_handle, text("pageId"),
                                 text("filename"), bytes("data"), optional_text("mimetype")),
        command<get_attachments>("get_attachments", db, text("pageId")),
        command<delete_attachment>("delete_attachment", db, text("id")),
        command<read_attachment>("read_attachment", app_handle, text("filepath")),
        command<get_setting>("get_setting", db, text("key")),
        command<set_setting>("set_setting", replaces<Setting>("key"), db, text("key"),
                             text("value")),
        command<get_all_settings>("get_all_settings", db),
        command<set_backup_dir>("set_backup_dir", db, text("backupDir")),
        command<get_backup_dir>("get_backup_dir", db),
        command<perform_backup>("perform_backup", db, app_handle, text("backupDir")),
        command<get_app_data_dir>("get_app_data_dir", app_handle),
        command<get_app_version>("get_app_version"),
        command<create_todo>("create_todo", db, text("title"), optional_text("dueDate"),
                             optional_text_list("tags")),
        command<get_todos>("get_todos", db),
        command<update_todo>("update_todo", replaces<Todo>("id"), db, text("id"), text("title"),
                             boolean("completed"), int32("position"), optional_text("dueDate"),
                             optional_text_list("tags")),
        command<delete_todo>("delete_todo", db, text("id")),
    };
    return table;
}

const CommandEntry* find_command(std::string_view name) {
    for (const CommandEntry& entry : command_table())
        if (entry.signature.name == name)
            return &entry;
    return nullptr;
}

} // namespace

bool dispatch_command(std::string_view name, const CommandArgs& args, CommandContext& context,
                      const ReplyChannel& reply) {
    const CommandEntry* entry = find_command(name);
    if (entry == nullptr)
        return false;
    CommandReply answer;
    // Nothing below is meant to throw; should an allocation or a library call do so anyway,
    // the page still gets its one answer instead of a call left pending. An exception's own text
    // names library internals ("std::bad_alloc", "vector::_M_realloc_insert"), never the user's
    // situation, so it is not passed on.
    try {
        CallArguments arguments(args);
        answer = entry->run(Request{entry->signature.name, arguments, context});
    } catch (const std::bad_alloc&) {
        answer = {false, "Not enough memory for command `" + std::string(name) + "`"};
    } catch (...) {
        answer = {false, "Command `" + std::string(name) + "` failed unexpectedly"};
    }
    reply(std::move(answer));
    return true;
}

std::string command_not_found_message(std::string_view name) {
    // The name is whatever the caller sent; the text must stay valid UTF-8 for the transports
    // that carry it as a JSON string or a script error.
    return "Command `" + unicode::lossy_utf8(name) + "` not found";
}

const CommandSignature* command_signature(std::string_view name) {
    const CommandEntry* entry = find_command(name);
    return entry != nullptr ? &entry->signature : nullptr;
}

const std::vector<CommandSignature>& command_signatures() {
    static const std::vector<CommandSignature> signatures = [] {
        std::vector<CommandSignature> list;
        for (const CommandEntry& entry : command_table())
            list.push_back(entry.signature);
        return list;
    }();
    return signatures;
}

} // namespace quillmarsh
