#pragma once

// The permission check: which window labels and page origins may invoke which commands.
//
// The data mirrors the permission files: manifests (the application's own and one per
// framework group) define permissions and named sets of them; capabilities grant permissions
// to windows and page origins. AccessControl resolves them once into a table keyed by command
// name ("velto_gate_show", "plugin:window|is_maximized") and answers the check from it.
//
//   auto acl = webshell::AccessControl::resolve(data);
//   auto entries = acl->check("velto_gate_show", "main", "main", {.local = false, .url = href});
//   if (!entries) return reject(entries.error());  // "Command velto_gate_show not allowed by ACL"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace webshell {

// Where a call may come from: the local (embedded-asset) pages, or remote pages whose address
// matches a URL pattern.
struct OriginRule {
  enum class Kind { local, remote };
  Kind kind = Kind::local;
  std::string url_pattern;  // for remote rules

  friend bool operator==(const OriginRule&, const OriginRule&) = default;
};

// One grant of a command: an origin and the window/webview label globs it covers.
struct AclEntry {
  OriginRule origin;
  std::vector<std::string> window_globs;
  std::vector<std::string> webview_globs;

  friend bool operator==(const AclEntry&, const AclEntry&) = default;
};

// The calling page as the check sees it.
struct CallerPage {
  bool local = false;
  std::string url;  // the frame's full address
};

// One permission of a manifest: the commands it allows and those it denies.
struct Permission {
  std::string identifier;  // "allow-velto-gate-show", local to its manifest
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// A named set of permissions of the same manifest ("default").
struct PermissionSet {
  std::string identifier;
  std::vector<std::string> permissions;  // identifiers of permissions or other sets
};

// The permissions of the application ("" prefix, commands under their own names) or of one
// framework group (prefix "core:window", commands under "plugin:window|{command}").
struct Manifest {
  std::string prefix;
  std::string group;  // empty for the application's own commands
  std::vector<Permission> permissions;
  std::vector<PermissionSet> sets;
};

// One grant: permission references ("allow-tts-speak", "core:window:default") to the windows
// and webviews whose labels match the globs, for pages of the listed origins.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<OriginRule> origins;
  std::vector<std::string> permissions;
};

struct AclData {
  std::vector<Manifest> manifests;
  std::vector<Capability> capabilities;
};

// The classification of a calling page: local when the address is on the app scheme (compared
// without regard to case).
[[nodiscard]] CallerPage classify_page(std::string_view frame_url, std::string_view app_scheme);

// The refusal text of the check.
[[nodiscard]] std::string not_allowed_text(std::string_view command);

class AccessControl {
 public:
  struct Compiled;

  // Resolves the data into the check table and compiles its URL patterns; the error names the
  // permission reference or pattern that is not valid.
  [[nodiscard]] static platform::Result<AccessControl> resolve(const AclData& data);

  // The entries that grant the call, or "Command {} not allowed by ACL".
  [[nodiscard]] platform::Result<std::vector<AclEntry>> check(std::string_view command,
                                                              std::string_view window_label,
                                                              std::string_view webview_label,
                                                              const CallerPage& page) const;

  // The resolved tables, by command name.
  [[nodiscard]] const std::map<std::string, std::vector<AclEntry>, std::less<>>& allowed() const;
  [[nodiscard]] const std::map<std::string, std::vector<AclEntry>, std::less<>>& denied() const;

 private:
  explicit AccessControl(std::shared_ptr<const Compiled> compiled);

  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace webshell
