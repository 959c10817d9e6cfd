#pragma once

// The permission check: which window labels and page origins may invoke which commands.

#include <map>
#include <string>
#include <vector>

#include "platform/result.h"

namespace webshell {

// Where a call may come from: the local (embedded-asset) pages, or remote pages whose address
// matches a URL pattern.
struct OriginRule {
  enum class Kind { local, remote };
  Kind kind = Kind::local;
  std::string url_pattern;  // for remote rules
};

// One grant of a command: an origin and the window/webview label globs it covers.
struct AclEntry {
  OriginRule origin;
  std::vector<std::string> window_globs;
  std::vector<std::string> webview_globs;
};

// The calling page as the check sees it.
struct CallerPage {
  bool local = false;
  std::string url;  // the frame's full address
};

class AccessControl;

}  // namespace webshell
