#pragma once

// The blocking HTTPS client of the sign-in requests: JSON POSTs to the platform's web origin,
// with a connect time-out, a time-out for the reply's head and another for its body.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace shared_signin::net {

inline constexpr std::string_view kSigninUserAgent = "VeltoDesktop-Signin/0.1.0";

// Receives the client's trace of a request (connection steps and headers), for diagnosing
// tests. The value of an Authorization header never reaches it.
using TraceSink = std::function<void(std::string_view)>;

struct ClientSettings {
  // Scheme and host (and port), no trailing "/"; request addresses are the origin and the path.
  std::string origin;
  // Establishing the connection; none waits as long as the system does.
  std::optional<std::chrono::milliseconds> connect_timeout;
  // From handing the request over until the reply's status and headers are in.
  std::chrono::milliseconds head_timeout{30000};
  // Reading the body, counted from the end of the head.
  std::chrono::milliseconds body_timeout{30000};
  std::optional<std::string> user_agent;
  // No trace when empty.
  TraceSink trace;
};

// The settings of the sign-in client for an origin: 4 s to connect, 8 s for the head, 8 s
// again for the body, and the sign-in User-Agent.
[[nodiscard]] ClientSettings signin_client_settings(std::string origin);

enum class BodyHandling { Read, Ignore };

struct HttpReply {
  long status = 0;
  // The body as far as it came; complete only when the whole of it arrived in time.
  std::string body;
  bool body_complete = false;
};

class SigninHttpClient {
 public:
  explicit SigninHttpClient(ClientSettings settings);

  // The settings the client was built with.
  [[nodiscard]] const ClientSettings& settings() const { return settings_; }

  // POSTs the JSON text to the origin and path, with "Authorization: Bearer {bearer}" when given.
  // Fails (with a text that never holds the bearer) when the request cannot be sent or no reply
  // head arrives in time. With BodyHandling::Ignore the body is not read.
  [[nodiscard]] platform::Result<HttpReply> post_json(std::string_view path, std::string_view json_body,
                                                      std::optional<std::string_view> bearer,
                                                      BodyHandling body_handling) const;

 private:
  ClientSettings settings_;
};

// The sign-in client for the edition's web origin.
[[nodiscard]] SigninHttpClient signin_http_client();

// The sign-in client for another origin (a local stand-in of the platform, say).
[[nodiscard]] SigninHttpClient signin_http_client(std::string origin);

// The header lines with the value of each Authorization header replaced by "[hidden]".
[[nodiscard]] std::string redact_authorization(std::string_view header_block);

// True when the text can go out as a header value: no control characters but tab.
[[nodiscard]] bool is_sendable_header_value(std::string_view value);

}  // namespace shared_signin::net
