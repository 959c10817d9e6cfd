/*
 * Sends a JSON POST through libcurl and returns the status with as much of the body as arrived.
 * post_json builds the request and perform drives it, while on_header and on_body record what
 * comes in a Transfer on post_json's stack. That record also decides which deadline perform
 * applies. Once the final head is in, a later failure no longer loses the reply; it only leaves
 * body_complete false.
 */
#include "net/http_client.h"

#include <curl/curl.h>
#include <velto/edition.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace shared_signin::net {

namespace {

using Clock = std::chrono::steady_clock;

// libcurl's global set-up has to come before its other calls; call_once keeps clients built on
// several threads from running it twice.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      // Nothing can be sent without it; the process cannot do its sign-in work.
      std::abort();
    }
  });
}

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What one transfer has seen so far, for the callbacks.
struct Transfer {
  // Borrowed from the client, which has to outlive the blocking post_json call.
  const ClientSettings* settings = nullptr;
  BodyHandling body_handling = BodyHandling::Read;
  Clock::time_point started;
  // Empty until the final head has ended; it switches the deadline and tells post_json whether
  // there is a reply at all.
  std::optional<Clock::time_point> head_done;
  long status = 0;
  std::string body;
};

bool is_success(long status) {
  return status >= 200 && status <= 299;
}

// libcurl calls this once per header line. An interim "100 Continue" head also ends in a blank
// line, but its status is below 200, so head_done stays empty and the next status line overwrites
// the code.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 200 OK": the code follows the first space.
    const auto space = line.find(' ');
    // The three characters are copied because strtol needs a terminated string. A line without a
    // space gives 0, which never passes as a finished head.
    transfer.status = space == std::string_view::npos
                          ? 0
                          : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
  } else if ((line == "\r\n" || line == "\n") && transfer.status >= 200) {
    transfer.head_done = Clock::now();
    // The caller judges the status before any body; a body it will not read is not waited for.
    if (transfer.body_handling == BodyHandling::Ignore || !is_success(transfer.status)) {
      // Taking fewer bytes than offered makes libcurl abort with a write error. post_json still
      // returns the reply, since head_done is already set.
      return 0;
    }
  }
  return size * count;
}

// The body may come in several pieces; those received before a time-out stay in the transfer and
// are returned.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  transfer.body.append(data, size * count);
  return size * count;
}

// The moment the transfer must have got its head, or then its whole body.
Clock::time_point deadline_of(const Transfer& transfer) {
  // The body's time starts at the end of the head, not at a fixed total. With 8 s for each, a head
  // that arrives after 3 s gives the body until 11 s. Connecting counts towards the head's time.
  if (!transfer.head_done) return transfer.started + transfer.settings->head_timeout;
  return *transfer.head_done + transfer.settings->body_timeout;
}

struct MultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Runs the transfer to its end or to its deadline. libcurl's own time-out covers the whole
// transfer and its progress callback may come only once a second, so the two deadlines are
// kept here, to the millisecond.
CURLcode perform(CURL* easy, Transfer& transfer) {
  std::unique_ptr<CURLM, MultiCleanup> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    // The multi handle holds a single transfer, so a finished message can only be its own.
    if (running == 0) {
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      }
      break;
    }
    const auto left = deadline_of(transfer) - Clock::now();
    // Checked after curl_multi_perform, so a transfer that completes in this pass counts even if
    // its deadline has just gone by.
    if (left <= Clock::duration::zero()) {
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    // Rounded up: 0.4 ms left becomes 1 ms, where truncation would give 0 and spin without
    // waiting. The poll returns earlier when the socket has work.
    const auto left_ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    (void)curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::min<std::int64_t>(left_ms, 1000)),
                          nullptr);
  }
  (void)curl_multi_remove_handle(multi.get(), easy);
  return result;
}

// Passes libcurl's trace to the sink, with the value of every Authorization header blanked.
int on_debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  const auto& sink = *static_cast<const TraceSink*>(user);
  switch (type) {
    case CURLINFO_TEXT:
    case CURLINFO_HEADER_IN:
      sink(std::string_view(data, size));
      break;
    // The outgoing block can hold several header lines at once, hence the line-by-line search in
    // redact_authorization.
    case CURLINFO_HEADER_OUT:
      sink(redact_authorization(std::string_view(data, size)));
      break;
    default:
      // Bodies and TLS records are left out.
      break;
  }
  return 0;
}

}  // namespace

ClientSettings signin_client_settings(std::string origin) {
  ClientSettings settings;
  settings.origin = std::move(origin);
  settings.connect_timeout = std::chrono::milliseconds(4000);
  settings.head_timeout = std::chrono::milliseconds(8000);
  settings.body_timeout = std::chrono::milliseconds(8000);
  settings.user_agent = std::string(kSigninUserAgent);
  return settings;
}

std::string redact_authorization(std::string_view header_block) {
  std::string out;
  out.reserve(header_block.size());
  std::size_t line_start = 0;
  while (line_start < header_block.size()) {
    std::size_t line_end = header_block.find('\n', line_start);
    // One past the newline, so each line keeps its ending and the loop always moves on; a last
    // line without one runs to the end of the block.
    line_end = line_end == std::string_view::npos ? header_block.size() : line_end + 1;
    const std::string_view line = header_block.substr(line_start, line_end - line_start);
    constexpr std::string_view kName = "authorization:";
    // The size test comes first because std::equal reads as many characters from the line as kName
    // has. Only the line's side is lowered, so kName must stay in lower case.
    const bool is_authorization = line.size() >= kName.size() &&
                                  std::equal(kName.begin(), kName.end(), line.begin(), [](char a, char b) {
                                    return a == std::tolower(static_cast<unsigned char>(b));
                                  });
    if (is_authorization) {
      // The name keeps its spelling: "AUTHORIZATION: Bearer abc" becomes "AUTHORIZATION:
      // [hidden]".
      out.append(line.substr(0, kName.size()));
      out.append(" [hidden]");
      if (line.ends_with("\r\n")) {
        out.append("\r\n");
      } else if (line.ends_with('\n')) {
        out.append("\n");
      }
    } else {
      out.append(line);
    }
    line_start = line_end;
  }
  return out;
}

bool is_sendable_header_value(std::string_view value) {
  for (const char c : value) {
    // As a signed char, a byte from 0x80 up would be negative and fail the test below; such bytes
    // are allowed.
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7F) return false;
  }
  return true;
}

SigninHttpClient::SigninHttpClient(ClientSettings settings) : settings_(std::move(settings)) {
  init_curl_once();
}

SigninHttpClient signin_http_client() {
  return signin_http_client(std::string(velto::edition::kWebOrigin));
}

SigninHttpClient signin_http_client(std::string origin) {
  return SigninHttpClient(signin_client_settings(std::move(origin)));
}

platform::Result<HttpReply> SigninHttpClient::post_json(std::string_view path, std::string_view json_body,
                                                        std::optional<std::string_view> bearer,
                                                        BodyHandling body_handling) const {
  // A line break in the bearer would end the header and start another, so it is refused before
  // anything is built.
  if (bearer && !is_sendable_header_value(*bearer)) {
    return platform::unexpected(std::string("authorization header cannot be sent"));
  }
  std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
  if (!handle) return platform::unexpected(std::string("cannot start a request"));

  curl_slist* raw_headers = curl_slist_append(nullptr, "Content-Type: application/json");
  std::unique_ptr<curl_slist, SlistFree> headers(raw_headers);
  std::string authorization;
  if (bearer) {
    authorization = "Authorization: Bearer ";
    authorization.append(*bearer);
    // Appending to a non-empty list returns the same head, so headers remains the owner; on
    // failure it still frees the old list.
    raw_headers = curl_slist_append(headers.get(), authorization.c_str());
    if (raw_headers == nullptr) return platform::unexpected(std::string("cannot build the request"));
  }

  Transfer transfer;
  transfer.settings = &settings_;
  transfer.body_handling = body_handling;

  const std::string url = settings_.origin + std::string(path);
  CURL* easy = handle.get();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  // libcurl does not copy this text, so json_body must live until perform returns. The size is
  // given because a string_view need not be terminated.
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, json_body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body.size()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  if (settings_.user_agent) curl_easy_setopt(easy, CURLOPT_USERAGENT, settings_.user_agent->c_str());
  if (settings_.connect_timeout) {
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout->count()));
  }
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  if (settings_.trace) {
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, on_debug);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, const_cast<TraceSink*>(&settings_.trace));
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
  }

  transfer.started = Clock::now();
  const CURLcode result = perform(easy, transfer);

  // Judged by the head, not by result: a 500 is cut off in on_header with an error code and still
  // has to reach the caller as a reply.
  if (!transfer.head_done) {
    return platform::unexpected(std::string("no reply: ") + curl_easy_strerror(result));
  }
  HttpReply reply;
  reply.status = transfer.status;
  reply.body = std::move(transfer.body);
  // Also false when the body was skipped on purpose, so such replies are judged by status alone.
  reply.body_complete = result == CURLE_OK;
  return reply;
}

}  // namespace shared_signin::net
