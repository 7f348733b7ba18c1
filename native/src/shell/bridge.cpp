// The command bridge: the page's side of it (a document-start script with the per-run
// secret), the messages that arrive from it, and their answers.
#include "shell/bridge.h"

#include "shell/scheme.h"

#include <array>
#include <cstdio>
#include <exception>
#include <random>
#include <utility>

namespace quillmarsh::shell {

namespace {

// ---- the command bridge -------------------------------------------------------------------

// The page's side of the bridge, run before any script of the page's own. The secret lets the
// native side tell this script's messages from those of any other document that can reach the
// handler (another frame has its own message handler object, but cannot read this closure).
//
// A result arrives as its JSON text in one string and is parsed here, once: far cheaper for a
// big reply than a JavaScript value built on the native side and copied across piece by piece.
constexpr std::string_view kBridgeScript = R"JS((() => {
  const handler = window.webkit.messageHandlers.quillmarsh;
  const secret = "@SECRET@";
  const parse = JSON.parse;
  const toValue = (text) => {
    try {
      return parse(text);
    } catch {
      throw new Error("The command's result is not valid JSON");
    }
  };
  const transport = Object.freeze({
    invoke(command, argsJson) {
      return handler.postMessage({
        secret,
        command: String(command),
        args: argsJson === undefined || argsJson === null ? "" : String(argsJson),
      }).then(toValue);
    },
  });
  Object.defineProperty(window, "__QUILLMARSH_TRANSPORT__", {
    value: transport, writable: false, configurable: false, enumerable: false,
  });
})();)JS";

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

std::string property_text(JSCValue* object, const char* name) {
    auto value = adopt(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get())) {
        return {};
    }
    GCharPtr text(jsc_value_to_string(value.get()));
    return text ? std::string(text.get()) : std::string();
}

// One reply of the bridge. The last copy of the channel that goes away unanswered answers with
// an error, so the page's promise always settles.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : m_reply(webkit_script_message_reply_ref(reply)), m_context(retain(context)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() {
        answer(CommandReply{false, "The command ended without a reply"});
        webkit_script_message_reply_unref(m_reply);
    }

    void answer(const CommandReply& reply) {
        if (m_answered) {
            return;
        }
        m_answered = true;
        if (!reply.ok) {
            webkit_script_message_reply_return_error_message(m_reply, reply.body.c_str());
            return;
        }
        // The page's side of the bridge parses the text (see kBridgeScript). The text is given
        // with its length and without a copy of its own: the string is made from it at once.
        GBytes* bytes = g_bytes_new_static(reply.body.data(), reply.body.size());
        auto text = adopt(jsc_value_new_string_from_bytes(m_context.get(), bytes));
        g_bytes_unref(bytes);
        webkit_script_message_reply_return_value(m_reply, text.get());
    }

private:
    WebKitScriptMessageReply* m_reply;
    GObjectPtr<JSCContext> m_context;
    bool m_answered = false;
};

gboolean on_bridge_message_cb(WebKitUserContentManager*, JSCValue* message,
                              WebKitScriptMessageReply* reply, gpointer user_data) {
    auto* window = static_cast<Window*>(user_data);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    window->app().handle_bridge_message(
        *window, message, [pending](CommandReply answer) { pending->answer(answer); });
    return TRUE;
}

} // namespace

GObjectPtr<WebKitUserContentManager> bridge_content(Window& window) {
    auto content = adopt(webkit_user_content_manager_new());
    const std::string script(kBridgeScript);
    std::string source = script.substr(0, script.find("@SECRET@")) + window.app().bridge_secret() +
                         script.substr(script.find("@SECRET@") + 8);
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

void App::handle_bridge_message(Window& window, JSCValue* message, ReplyChannel reply) {
    WebKitWebView* view = window.webview();
    if (view == nullptr || !is_app_uri(webkit_web_view_get_uri(view)) ||
        !jsc_value_is_object(message) || property_text(message, "secret") != m_secret) {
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
    bool handled = false;
    try {
        handled = m_commands.call(command, command_args, reply);
    } catch (const std::exception& error) {
        reply(CommandReply{false, error.what()}); // the dispatcher throws nothing; be sure
        return;
    }
    if (!handled) {
        reply(CommandReply{false, command_not_found_message(command)});
    }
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
    ServiceCall call{*this,           window, full_name, std::string(rest.substr(bar + 1)),
                     std::move(args), reply};
    // A service reads its arguments with the JSON library, which throws on a value of the wrong
    // type; nothing may unwind into GTK's C frames, so the call is rejected instead.
    try {
        service->second.handle(call);
    } catch (const std::exception& error) {
        reply(CommandReply{false, "Invalid arguments for " + full_name + ": " + error.what()});
    }
}

} // namespace quillmarsh::shell
