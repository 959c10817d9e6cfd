#include "webshell/gtk/app_scheme.h"

#include <libsoup/soup.h>

#include <string>
#include <string_view>

#include "webshell/assets.h"

namespace webshell::gtk {
namespace {

void finish_with(WebKitURISchemeRequest* request, std::vector<std::uint8_t> bytes,
                 const std::string& mime_type, int status, const char* reason) {
  auto* heap = new std::vector<std::uint8_t>(std::move(bytes));
  GBytes* body = g_bytes_new_with_free_func(
      heap->data(), heap->size(), [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
      heap);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, mime_type.c_str());
  // The content type alone does not reach the page's view of the response headers.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", mime_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void not_found(WebKitURISchemeRequest* request, const std::string& why) {
  finish_with(request, std::vector<std::uint8_t>(why.begin(), why.end()), "text/plain; charset=utf-8", 404,
              "Not Found");
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& context = *static_cast<std::shared_ptr<const Context>*>(data);
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED_PATH, nullptr);
  std::string host = uri && g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  std::string path = uri ? g_uri_get_path(uri) : "";
  if (uri) g_uri_unref(uri);
  // Only the one origin of the local pages serves assets.
  if (host != "localhost") {
    not_found(request, "no such host");
    return;
  }
  if (path.empty() || path == "/") path = "/index.html";
  char* decoded = g_uri_unescape_string(path.c_str(), nullptr);
  if (!decoded) {
    not_found(request, "bad path");
    return;
  }
  std::string key = decoded;
  g_free(decoded);
  auto asset = context->assets.load(key);
  if (!asset) {
    not_found(request, asset.error());
    return;
  }
  finish_with(request, std::move(asset->bytes), asset->mime_type, 200, "OK");
}

}  // namespace

void register_app_scheme(WebKitWebContext* web_context, std::shared_ptr<const Context> context) {
  const std::string scheme = context->config.app_scheme;
  webkit_web_context_register_uri_scheme(
      web_context, scheme.c_str(), serve, new std::shared_ptr<const Context>(std::move(context)),
      [](gpointer data) { delete static_cast<std::shared_ptr<const Context>*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace webshell::gtk
