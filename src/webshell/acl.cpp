#include "webshell/acl.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "webshell/assets.h"
#include "webshell/glob.h"
#include "weburl/url_pattern.h"

namespace webshell {

struct AccessControl::Compiled {
  struct Entry {
    AclEntry entry;
    std::optional<weburl::UrlPattern> pattern;  // for remote origins
  };
  std::map<std::string, std::vector<AclEntry>, std::less<>> allowed;
  std::map<std::string, std::vector<AclEntry>, std::less<>> denied;
  std::map<std::string, std::vector<Entry>, std::less<>> allowed_compiled;
  std::map<std::string, std::vector<Entry>, std::less<>> denied_compiled;
};

namespace {

using Compiled = AccessControl::Compiled;

bool ascii_iequal(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// A remote origin names scheme and host; a path, query or fragment it leaves out is open, so
// every page of the origin matches.
platform::Result<weburl::UrlPattern> compile_remote(const std::string& text) {
  auto parsed = weburl::UrlPattern::create(text);
  if (!parsed) return platform::unexpected("invalid URL pattern `" + text + "`: " + parsed.error());
  const bool open_path = parsed->pathname().empty() || parsed->pathname() == "/";
  const bool open_search = parsed->search().empty();
  const bool open_hash = parsed->hash().empty();
  if (!open_path && !open_search && !open_hash) return parsed;
  weburl::UrlPatternInit init;
  init.protocol = parsed->protocol();
  init.username = parsed->username();
  init.password = parsed->password();
  init.hostname = parsed->hostname();
  init.port = parsed->port();
  init.pathname = open_path ? std::string("*") : parsed->pathname();
  init.search = open_search ? std::string("*") : parsed->search();
  init.hash = open_hash ? std::string("*") : parsed->hash();
  auto opened = weburl::UrlPattern::create(init);
  if (!opened) return platform::unexpected("invalid URL pattern `" + text + "`: " + opened.error());
  return opened;
}

struct Resolver {
  const AclData& data;
  std::map<std::string, weburl::UrlPattern> patterns;  // each distinct pattern compiled once
  Compiled out;

  const Manifest* manifest(std::string_view prefix) const {
    for (const auto& manifest : data.manifests)
      if (manifest.prefix == prefix) return &manifest;
    return nullptr;
  }

  platform::Result<std::optional<weburl::UrlPattern>> pattern_for(const OriginRule& origin) {
    if (origin.kind == OriginRule::Kind::local) return std::optional<weburl::UrlPattern>();
    auto found = patterns.find(origin.url_pattern);
    if (found == patterns.end()) {
      auto compiled = compile_remote(origin.url_pattern);
      if (!compiled) return platform::unexpected(compiled.error());
      found = patterns.emplace(origin.url_pattern, std::move(*compiled)).first;
    }
    return std::optional<weburl::UrlPattern>(found->second);
  }

  // Collects the permissions a reference stands for, expanding sets (a set met twice on one
  // path is a cycle and refused).
  platform::Status collect(const Manifest& manifest, const std::string& id, const std::string& reference,
                           std::set<std::string>& open_sets, std::vector<const Permission*>& found) const {
    for (const auto& set : manifest.sets) {
      if (set.identifier != id) continue;
      if (!open_sets.insert(id).second)
        return platform::unexpected("permission set `" + reference + "` contains itself");
      for (const auto& member : set.permissions)
        if (auto status = collect(manifest, member, reference, open_sets, found); !status) return status;
      open_sets.erase(id);
      return {};
    }
    for (const auto& permission : manifest.permissions) {
      if (permission.identifier == id) {
        found.push_back(&permission);
        return {};
      }
    }
    return platform::unexpected("unknown permission `" + reference + "`");
  }

  platform::Status grant(const Capability& capability, const std::string& reference) {
    const auto split = reference.rfind(':');
    const std::string prefix = split == std::string::npos ? std::string() : reference.substr(0, split);
    const std::string id = split == std::string::npos ? reference : reference.substr(split + 1);
    const Manifest* owner = manifest(prefix);
    if (owner == nullptr) return platform::unexpected("unknown permission `" + reference + "`");
    std::vector<const Permission*> permissions;
    std::set<std::string> open_sets;
    if (auto status = collect(*owner, id, reference, open_sets, permissions); !status) return status;
    for (const Permission* permission : permissions) {
      if (auto status = add(capability, *owner, permission->allow, out.allowed, out.allowed_compiled);
          !status)
        return status;
      if (auto status = add(capability, *owner, permission->deny, out.denied, out.denied_compiled); !status)
        return status;
    }
    return {};
  }

  platform::Status add(const Capability& capability, const Manifest& owner,
                       const std::vector<std::string>& commands,
                       std::map<std::string, std::vector<AclEntry>, std::less<>>& table,
                       std::map<std::string, std::vector<Compiled::Entry>, std::less<>>& compiled) {
    for (const auto& command : commands) {
      const std::string key = owner.group.empty() ? command : "plugin:" + owner.group + "|" + command;
      for (const auto& origin : capability.origins) {
        auto pattern = pattern_for(origin);
        if (!pattern) return platform::unexpected(pattern.error());
        AclEntry entry{origin, capability.windows, capability.webviews};
        table[key].push_back(entry);
        compiled[key].push_back({std::move(entry), std::move(*pattern)});
      }
    }
    return {};
  }
};

bool any_glob(const std::vector<std::string>& globs, std::string_view label) {
  return std::any_of(globs.begin(), globs.end(),
                     [&](const std::string& glob) { return glob_match(glob, label); });
}

bool entry_matches(const Compiled::Entry& entry, std::string_view window_label,
                   std::string_view webview_label, const CallerPage& page) {
  // The label globs first: they are cheap, and a refused window never parses the address.
  if (!any_glob(entry.entry.window_globs, window_label) &&
      !any_glob(entry.entry.webview_globs, webview_label))
    return false;
  if (entry.entry.origin.kind == OriginRule::Kind::local) return page.local;
  return !page.local && entry.pattern && entry.pattern->test(page.url);
}

}  // namespace

CallerPage classify_page(std::string_view frame_url) {
  const auto colon = frame_url.find(':');
  const bool local = colon != std::string_view::npos && ascii_iequal(frame_url.substr(0, colon), kAppScheme);
  return CallerPage{local, std::string(frame_url)};
}

std::string not_allowed_text(std::string_view command) {
  std::string text = "Command ";
  text.append(command).append(" not allowed by ACL");
  return text;
}

platform::Result<AccessControl> AccessControl::resolve(const AclData& data) {
  Resolver resolver{data, {}, {}};
  for (const auto& capability : data.capabilities) {
    for (const auto& reference : capability.permissions)
      if (auto status = resolver.grant(capability, reference); !status)
        return platform::unexpected(status.error());
  }
  return AccessControl(std::make_shared<const Compiled>(std::move(resolver.out)));
}

AccessControl::AccessControl(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

platform::Result<std::vector<AclEntry>> AccessControl::check(std::string_view command,
                                                             std::string_view window_label,
                                                             std::string_view webview_label,
                                                             const CallerPage& page) const {
  if (auto denied = compiled_->denied_compiled.find(command); denied != compiled_->denied_compiled.end()) {
    for (const auto& entry : denied->second)
      if (entry_matches(entry, window_label, webview_label, page))
        return platform::unexpected(not_allowed_text(command));
  }
  auto allowed = compiled_->allowed_compiled.find(command);
  if (allowed == compiled_->allowed_compiled.end()) return platform::unexpected(not_allowed_text(command));
  std::vector<AclEntry> kept;
  for (const auto& entry : allowed->second)
    if (entry_matches(entry, window_label, webview_label, page)) kept.push_back(entry.entry);
  if (kept.empty()) return platform::unexpected(not_allowed_text(command));
  return kept;
}

const std::map<std::string, std::vector<AclEntry>, std::less<>>& AccessControl::allowed() const {
  return compiled_->allowed;
}

const std::map<std::string, std::vector<AclEntry>, std::less<>>& AccessControl::denied() const {
  return compiled_->denied;
}

}  // namespace webshell
