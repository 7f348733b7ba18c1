// The internal scheme under which the embedded page is served, with its content-security
// policy.
#include "shell/scheme.h"

#include "app/content_security.h"
#include "shell/assets.h"

#include <libsoup/soup.h>

namespace quillmarsh::shell {

namespace {

// Finishes the request as a failed I/O error carrying `text`, so the page's load of that address
// fails instead of receiving content.
void finish_with_error(WebKitURISchemeRequest* request, const std::string& text) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, text.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// Answers each load under the internal scheme from the embedded assets; a request without a path
// is served as the empty path, and an asset that cannot be served ends the load with an error.
void on_scheme_request_cb(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto* app = static_cast<const App*>(user_data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto served = serve_asset(*app->context().assets, path != nullptr ? path : "");
    if (!served) {
        finish_with_error(request, "The embedded page could not be decoded");
        return;
    }
    // A std::string gives the NUL-terminated type text that the C calls below need, once for the
    // response and once for its header set.
    const std::string content_type(served->content_type);
    // g_bytes_new copies the data, so the stream handed to WebKit does not depend on `served` once
    // this handler returns.
    GBytesPtr bytes(g_bytes_new(served->bytes.data(), served->bytes.size()));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(served->bytes.size())));
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    const auto& policy = app->context().content_security_policy;
    // The policy header goes only on HTML documents, and only when a policy is configured: a key
    // ending in ".html" gets it, a script or style asset does not. The asset's hashes are looked
    // up before that check.
    if (const auto hashes = app->context().assets->csp_hashes(served->key);
        policy && served->key.ends_with(".html")) {
        const std::string value = content_security_policy_header(*policy, hashes);
        soup_message_headers_append(headers, "Content-Security-Policy", value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

} // namespace

// Needs the scheme name followed by a colon, so an address that only begins with the name's
// letters does not match; null gives false.
bool is_app_uri(const char* uri) {
    return uri != nullptr && std::string_view(uri).starts_with(std::string(kAppScheme) + ":");
}

void register_app_scheme(WebKitWebContext* context, App& app) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    const std::string scheme(kAppScheme);
    // `&app` is the handler's user data with no destroy notify, so the App must outlive every
    // request this context can make.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request_cb, &app,
                                           nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace quillmarsh::shell
