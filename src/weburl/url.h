#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace weburl {

// The states of the basic URL parser.
enum class ParseState {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  hostname,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment
};

// Whether the URL serializer leaves the fragment out.
enum class ExcludeFragment { no, yes };

// A URL record. The path is kept serialized: for a list path it is "" (empty list) or
// "/" followed by the segments joined with "/"; for an opaque path it is the path itself.
class Url {
 public:
  Url() = default;

  // The URL API getters.
  // href: the URL serializer.
  std::string href() const { return serialize(); }
  // origin: the serialization of the URL's origin ("null" for an opaque origin).
  std::string origin() const;
  // protocol: the scheme followed by ":".
  std::string protocol() const { return scheme_ + ":"; }
  // username: the username as stored (percent-encoded).
  std::string username() const { return username_; }
  // password: the password as stored (percent-encoded).
  std::string password() const { return password_; }
  // host: the serialized host, and ":" with the port when the port is not null.
  std::string host() const;
  // hostname: the serialized host, "" when null.
  std::string hostname() const { return host_ ? *host_ : std::string(); }
  // port: the port in decimal, "" when null.
  std::string port() const { return port_ ? std::to_string(*port_) : std::string(); }
  // pathname: the URL path serializer.
  std::string pathname() const { return path_; }
  // search: "" when the query is null or empty, else "?" and the query.
  std::string search() const { return query_ && !query_->empty() ? "?" + *query_ : std::string(); }
  // hash: "" when the fragment is null or empty, else "#" and the fragment.
  std::string hash() const { return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string(); }

  // The URL serializer.
  std::string serialize(ExcludeFragment exclude = ExcludeFragment::no) const;

  // Record-level access.
  const std::string& scheme() const { return scheme_; }
  // Whether the host is not null.
  bool has_host() const { return host_.has_value(); }
  // Whether the path is an opaque path.
  bool has_opaque_path() const { return opaque_path_; }
  // Whether the URL is special (its scheme is a special scheme).
  bool is_special() const { return special_; }
  // The port, none when null.
  std::optional<std::uint16_t> port_number() const { return port_; }
  // The serialized host, none when null.
  const std::optional<std::string>& host_record() const { return host_; }
  // The query without "?", none when null.
  const std::optional<std::string>& query_record() const { return query_; }
  // The fragment without "#", none when null.
  const std::optional<std::string>& fragment_record() const { return fragment_; }
  // Whether the URL cannot have a username, password or port (null or empty host, or "file").
  bool cannot_have_username_password_port() const;
  // Whether the URL includes credentials (a non-empty username or password).
  bool includes_credentials() const { return !username_.empty() || !password_.empty(); }

  // Record-level setters, for callers that build a URL record by hand before parsing into it
  // with a state override (as URL pattern canonicalization does). They do no checks.
  // Sets the scheme as it is (lowercase expected), and whether the URL is special.
  void set_scheme_record(std::string_view scheme);
  // Sets the serialized host (none for null) as it is.
  void set_host_record(std::optional<std::string> host) { host_ = std::move(host); }
  // Sets the port (none for null) as it is, default port or not.
  void set_port_record(std::optional<std::uint16_t> port) { port_ = port; }
  // Makes the path an empty list.
  void set_empty_path_record() {
    path_.clear();
    opaque_path_ = false;
  }
  // Makes the path an opaque path with the given text.
  void set_opaque_path_record(std::string_view path) {
    path_ = path;
    opaque_path_ = true;
  }
  // Sets the query (none for null) as it is.
  void set_query_record(std::optional<std::string> query) { query_ = std::move(query); }
  // Sets the fragment (none for null) as it is.
  void set_fragment_record(std::optional<std::string> fragment) { fragment_ = std::move(fragment); }
  // "Set the username": the value percent-encoded with the userinfo set.
  void set_username_record(std::string_view username);
  // "Set the password": the value percent-encoded with the userinfo set.
  void set_password_record(std::string_view password);

  // The URL API setters, with the standard's semantics: a value that does not parse changes
  // nothing, except that the parts the parser had already set stay set (a host setter value
  // "example.com:65536" still sets the host).
  // href setter: false (and no change) when the value does not parse.
  [[nodiscard]] bool set_href(std::string_view value);
  // protocol setter: the value and ":" parsed from the scheme start state.
  void set_protocol(std::string_view value);
  // username setter: ignored when the URL cannot have a username.
  void set_username(std::string_view value);
  // password setter: ignored when the URL cannot have a password.
  void set_password(std::string_view value);
  // host setter: host and optional port; ignored for an opaque path.
  void set_host(std::string_view value);
  // hostname setter: the host alone (a ":" fails); ignored for an opaque path.
  void set_hostname(std::string_view value);
  // port setter: "" makes the port null; ignored when the URL cannot have a port.
  void set_port(std::string_view value);
  // pathname setter: replaces a list path; ignored for an opaque path.
  void set_pathname(std::string_view value);
  // search setter: "" makes the query null; a leading "?" is dropped.
  void set_search(std::string_view value);
  // hash setter: "" makes the fragment null; a leading "#" is dropped.
  void set_hash(std::string_view value);

  // Records are equal when every component is.
  friend bool operator==(const Url&, const Url&) = default;

 private:
  friend class Parser;
  friend class SimpleUrlParser;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  bool opaque_path_ = false;
  bool special_ = false;
};

// The basic URL parser without a state override: the URL, or none when it fails.
[[nodiscard]] std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// The basic URL parser with a state override, on an existing URL (what the setters and URL
// pattern canonicalization use): false when it returns failure. A state override that makes the
// parser return early without failure gives true. The URL is changed in place, so parts set
// before a failure stay set. Leading and trailing spaces are not trimmed; tab and newline are
// removed.
[[nodiscard]] bool parse_with_state_override(std::string_view input, Url& url, ParseState state_override);

// The URL API's canParse: whether the input parses (against the base when given).
[[nodiscard]] bool can_parse(std::string_view input, const Url* base = nullptr);

// Whether the scheme is one of the special schemes (ftp, file, http, https, ws, wss).
bool is_special_scheme(std::string_view scheme);

// The default port of a special scheme; none for "file" and for non-special schemes.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace weburl
