// The command bridge: the page's side of it (bridge_script.js, run at document start with the
// per-run secret), the messages that arrive from it, and their answers.
#include "shell/bridge.h"

#include "shell/bridge_script.h"
#include "shell/input_order.h"
#include "shell/main_thread.h"
#include "shell/scheme.h"

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <utility>

namespace quillmarsh::shell {

namespace {

// ---- the command bridge -------------------------------------------------------------------

constexpr std::string_view kForeignCallerMessage =
    "Calls are accepted only from the application's own page";

} // namespace

std::string random_secret() {
    std::random_device source;
    std::array<unsigned int, 4> words{};
    for (auto& word : words) {
        word = source();
    }
    std::string text;
    for (const auto word : words) {
        std::array<char, 9> hex{};
        std::snprintf(hex.data(), hex.size(), "%08x", word);
        text += hex.data();
    }
    return text;
}

namespace {

// The text that `name` holds, as UTF-8; empty when it holds no string. The text comes as bytes
// with their length: a call's arguments carry the whole page, converted at every keystroke on
// the window's thread, and this is the one conversion they take.
std::string property_text(JSCValue* object, const char* name) {
    auto value = adopt(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get())) {
        return {};
    }
    const GBytesPtr bytes(jsc_value_to_string_as_bytes(value.get()));
    gsize size = 0;
    const auto* data =
        bytes ? static_cast<const char*>(g_bytes_get_data(bytes.get(), &size)) : nullptr;
    return data != nullptr ? std::string(data, size) : std::string();
}

// A JavaScript string of `text`: the page's side of the bridge parses it (bridge_script.js).
// The text is given with its length and without a copy of its own: the string is made from it
// at once.
GObjectPtr<JSCValue> text_value(JSCContext* context, std::string_view text) {
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    auto value = adopt(jsc_value_new_string_from_bytes(context, bytes));
    g_bytes_unref(bytes);
    return value;
}

GObjectPtr<JSCValue> part_value(JSCContext* context, ReplyParts& parts, std::size_t index) {
    GObjectPtr<JSCValue> value;
    parts.with_part(index, [&](std::string_view text) { value = text_value(context, text); });
    return value;
}

GObjectPtr<JSCValue> number_value(JSCContext* context, std::size_t number) {
    return adopt(jsc_value_new_number(context, static_cast<double>(number)));
}

// One reply of the bridge. The last copy of the channel that goes away unanswered answers with
// an error, so the page's promise always settles.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context,
                 std::weak_ptr<ReplyPartStore> parts)
        : m_reply(webkit_script_message_reply_ref(reply)), m_context(retain(context)),
          m_parts(std::move(parts)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() {
        answer(CommandReply{false, "The command ended without a reply"});
        webkit_script_message_reply_unref(m_reply);
    }

    void answer(CommandReply reply) {
        if (m_answered) {
            return;
        }
        m_answered = true;
        if (!reply.ok) {
            webkit_script_message_reply_return_error_message(m_reply, reply.body.c_str());
            return;
        }
        auto cuts = record_list_cuts(reply.body);
        const auto store = m_parts.lock();
        if (cuts.empty() || !store || !store->takes(reply.body.size())) {
            webkit_script_message_reply_return_value(m_reply,
                                                     text_value(m_context.get(), reply.body).get());
            return;
        }
        ReplyParts parts(std::move(reply.body), std::move(cuts));
        const auto first = part_value(m_context.get(), parts, 0);
        const std::size_t count = parts.count();
        const std::uint64_t id = store->keep(std::move(parts));
        auto value = adopt(jsc_value_new_array(m_context.get(), G_TYPE_NONE));
        jsc_value_object_set_property_at_index(value.get(), 0, first.get());
        jsc_value_object_set_property_at_index(value.get(), 1,
                                               number_value(m_context.get(), id).get());
        jsc_value_object_set_property_at_index(value.get(), 2,
                                               number_value(m_context.get(), count).get());
        webkit_script_message_reply_return_value(m_reply, value.get());
    }

private:
    WebKitScriptMessageReply* m_reply;
    GObjectPtr<JSCContext> m_context;
    std::weak_ptr<ReplyPartStore> m_parts;
    bool m_answered = false;
};

// {part: id, index}: one of the other parts of a reply in parts.
bool is_part_request(JSCValue* message) {
    return jsc_value_is_object(message) && jsc_value_object_has_property(message, "part");
}

// A whole number from 0 up held by `name`, or nothing.
std::optional<std::uint64_t> property_count(JSCValue* object, const char* name) {
    auto value = adopt(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_number(value.get())) {
        return std::nullopt;
    }
    const double number = jsc_value_to_double(value.get());
    if (!(number >= 0 && number < 9.0e15) ||
        number != static_cast<double>(static_cast<std::uint64_t>(number))) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(number);
}

void answer_part_request(Window& window, JSCValue* message, WebKitScriptMessageReply* reply) {
    if (!window.app().hears(window, message)) {
        webkit_script_message_reply_return_error_message(reply, kForeignCallerMessage.data());
        return;
    }
    const auto id = property_count(message, "part");
    const auto index = property_count(message, "index");
    GObjectPtr<JSCValue> value;
    const bool served = id && index && *index != 0 &&
                        window.reply_parts()->serve(*id, *index, [&](std::string_view text) {
                            value = text_value(jsc_value_get_context(message), text);
                        });
    if (!served) {
        webkit_script_message_reply_return_error_message(
            reply, "The rest of the command's result is no longer available");
        return;
    }
    webkit_script_message_reply_return_value(reply, value.get());
}

// {fence: key code}: the page has met an input fence key (input_order.h).
bool is_fence_message(JSCValue* message) {
    return jsc_value_is_object(message) && jsc_value_object_has_property(message, "fence");
}

gboolean on_bridge_message_cb(WebKitUserContentManager*, JSCValue* message,
                              WebKitScriptMessageReply* reply, gpointer user_data) {
    auto* window = static_cast<Window*>(user_data);
    if (is_fence_message(message)) {
        const auto key_code = property_count(message, "fence");
        if (key_code && window->app().hears(*window, message) && window->input() != nullptr) {
            window->input()->key_fence_passed(static_cast<int>(*key_code));
        }
        webkit_script_message_reply_return_value(
            reply, adopt(jsc_value_new_null(jsc_value_get_context(message))).get());
        return TRUE;
    }
    if (is_part_request(message)) {
        answer_part_request(*window, message, reply);
        return TRUE;
    }
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message),
                                                  window->reply_parts());
    window->app().handle_bridge_message(
        *window, message, [pending](CommandReply answer) { pending->answer(std::move(answer)); });
    return TRUE;
}

} // namespace

GObjectPtr<WebKitUserContentManager> bridge_content(Window& window) {
    auto content = adopt(webkit_user_content_manager_new());
    std::string source(kBridgeScript);
    source.replace(source.find("@SECRET@"), 8, window.app().bridge_secret());
    source.replace(source.find("@FOREIGN@"), 9, kForeignCallerMessage);
    WebKitUserScript* user_script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), user_script);
    webkit_user_script_unref(user_script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content.get(),
                                                                           "quillmarsh", nullptr);
    g_signal_connect(content.get(), "script-message-with-reply-received::quillmarsh",
                     G_CALLBACK(on_bridge_message_cb), &window);

    return content;
}

std::string command_unavailable_message(std::string_view full_name) {
    return "Command " + std::string(full_name) + " is not available in this shell";
}

std::string to_json_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool App::hears(const Window& window, JSCValue* message) const {
    WebKitWebView* view = window.webview();
    return view != nullptr && is_app_uri(webkit_web_view_get_uri(view)) &&
           jsc_value_is_object(message) && property_text(message, "secret") == m_secret;
}

void App::handle_bridge_message(Window& window, JSCValue* message, ReplyChannel reply) {
    if (!hears(window, message)) {
        reply(CommandReply{false, std::string(kForeignCallerMessage)});
        return;
    }
    const std::string command = property_text(message, "command");
    auto args = adopt(jsc_value_object_get_property(message, "args"));
    CommandArgs command_args;
    if (args && jsc_value_is_typed_array(args.get())) {
        command_args.kind = CommandArgs::Kind::RawBytes;
    } else {
        command_args.json = property_text(message, "args");
    }

    if (command.starts_with("plugin:")) {
        call_service(window, command, command_args.json, reply);
        return;
    }
    // The command runs on the command queue's thread; its answer comes back to this one.
    m_command_queue.post(command, std::move(command_args), answered_on_main_thread(reply));
}

void App::call_service(Window& window, const std::string& full_name, std::string_view args_json,
                       const ReplyChannel& reply) {
    if (!m_context.permissions.allows(full_name, window.label(), true)) {
        reply(CommandReply{false, command_not_allowed_message(full_name)});
        return;
    }
    const std::string_view rest = std::string_view(full_name).substr(7);
    const auto bar = rest.find('|');
    const auto service = m_services.find(rest.substr(0, bar));
    if (bar == std::string_view::npos || service == m_services.end()) {
        reply(CommandReply{false, command_unavailable_message(full_name)});
        return;
    }
    nlohmann::json args = nlohmann::json::parse(args_json, nullptr, false);
    if (args_json.empty()) {
        args = nlohmann::json::object();
    }
    if (!args.is_object()) {
        reply(CommandReply{false, "The arguments of " + full_name + " must be a JSON object"});
        return;
    }
    ServiceCall call{
        *this, window, full_name, std::string(rest.substr(bar + 1)), CallArguments(std::move(args)),
        reply};
    // The services read every argument with the commands' decoders, which refuse instead of
    // throwing: nothing may unwind into GTK's C frames.
    service->second.handle(call);
}

} // namespace quillmarsh::shell
