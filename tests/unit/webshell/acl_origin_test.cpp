// The check answers for remote pages from plain comparisons where the pattern allows it; here it
// must agree with the full URL pattern on every address, near misses included.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webshell/acl.h"
#include "weburl/url_pattern.h"

namespace webshell {
namespace {

AccessControl acl_for(const std::string& pattern) {
  AclData data;
  data.manifests.push_back(
      Manifest{.prefix = "", .group = "", .permissions = {{"allow-ping", {"ping"}, {}}}, .sets = {}});
  data.capabilities.push_back(Capability{.identifier = "remote",
                                         .windows = {"main"},
                                         .webviews = {},
                                         .origins = {{OriginRule::Kind::remote, pattern}},
                                         .permissions = {"allow-ping"}});
  auto acl = AccessControl::resolve(data);
  EXPECT_TRUE(acl) << (acl ? "" : acl.error());
  return std::move(*acl);
}

// What a remote origin means: its scheme, host and port as written, any path, query and fragment
// (unless the pattern names them).
bool reference_match(const std::string& pattern_text, const std::string& address) {
  auto pattern = weburl::UrlPattern::create(pattern_text);
  EXPECT_TRUE(pattern);
  if (pattern->pathname() != "" && pattern->pathname() != "/") return pattern->test(address);
  weburl::UrlPatternInit init;
  init.protocol = pattern->protocol();
  init.username = pattern->username();
  init.password = pattern->password();
  init.hostname = pattern->hostname();
  init.port = pattern->port();
  init.pathname = "*";
  init.search = pattern->search().empty() ? std::string("*") : pattern->search();
  init.hash = pattern->hash().empty() ? std::string("*") : pattern->hash();
  auto open = weburl::UrlPattern::create(init);
  EXPECT_TRUE(open);
  return open->test(address);
}

TEST(AclOriginTest, RemoteOriginsAgreeWithTheFullUrlPattern) {
  const std::vector<std::string> patterns = {
      "https://*.velto.localhost",
      "https://app.velto.localhost",
      "https://app.velto.localhost:8443",
      "https://*.velto.localhost/app/*",
      "http{s}?://*.velto.localhost",
      "https://:sub.velto.localhost",
      "https://*",
      "https://*.velto.localhost?x=1",
  };
  const std::vector<std::string> addresses = {
      "https://app.velto.localhost/app/typing?standalone=1&sv=2.5.0.18",
      "https://app.velto.localhost",
      "https://meko.velto.localhost/#top",
      "https://a.b.velto.localhost/x/y",
      "https://APP.Velto.LocalHost/",
      "https://app.velto.localhost:443/",
      "https://app.velto.localhost:8443/",
      "https://user:secret@app.velto.localhost/",
      "https://velto.localhost/",
      "https://evilvelto.localhost/",
      "https://app.velto.localhost.evil.test/",
      "https://app.velto.localhost./",
      "https://app-velto.localhost/",
      "http://app.velto.localhost/",
      "wss://app.velto.localhost/",
      "https://b\xC3\xBC"
      "cher.velto.localhost/",
      "https://xn--bcher-kva.velto.localhost/",
      "https://app.velto.localhost/app/other?x=1",
      "https://[::1]/",
      "https://127.0.0.1/",
      "https://app.velto.localhost\xFF/",
      // Forms the quick reading of plain addresses must leave to the full parser.
      "HTTPS://app.velto.localhost/",
      "https:app.velto.localhost/",
      "https:///app.velto.localhost/",
      "https:\\\\app.velto.localhost/",
      "https://evil.test\\@app.velto.localhost/",
      "https://evil.test\\.velto.localhost/",
      "https://app.velto.localhost@evil.test/",
      "https://app.velto.localhost:0443/",
      "https://app.velto.localhost:08443/",
      "https://app.velto.localhost:99999/",
      "https://app.velto.localhost:/",
      "https://app.velto.localhost:8443x/",
      "https://app.velto.localhost?x",
      "https://app.velto.localhost#x",
      "https://app.velto.local%68ost/",
      "https://app.velto.localhost\t/",
      "https://app.velto\n.localhost/",
      " https://app.velto.localhost/",
      "https://xn--zz.velto.localhost/",
      "https://ab--c.velto.localhost/",
      "https://-app.velto.localhost/",
      "https://app..velto.localhost/",
      "https://app.velto.localhost.1/",
      "https://app.velto.0x10/",
      "https://1.velto.localhost/",
      "https://" + std::string(64, 'a') + ".velto.localhost/",
      "http://app.velto.localhost:80/",
      "ws://app.velto.localhost/",
      "ftp://app.velto.localhost/",
      "brellix-app://localhost/index.html",
      "about:blank",
      "not an address",
      "",
  };
  for (const auto& pattern : patterns) {
    const AccessControl acl = acl_for(pattern);
    for (const auto& address : addresses) {
      SCOPED_TRACE(pattern + " against " + address);
      const bool granted =
          acl.check("ping", "main", "main", CallerPage{.local = false, .url = address}).has_value();
      EXPECT_EQ(granted, reference_match(pattern, address));
    }
  }
}

TEST(AclOriginTest, PlatformPatternGrantsItsSubdomainsOnly) {
  const AccessControl acl = acl_for("https://*.velto.localhost");
  struct Case {
    const char* address;
    bool granted;
  };
  const std::vector<Case> cases = {
      {"https://app.velto.localhost/app/typing?standalone=1", true},
      {"https://a.b.velto.localhost/", true},
      {"https://velto.localhost/", false},
      {"https://evilvelto.localhost/", false},
      {"https://app.velto.localhost.evil.test/", false},
      {"http://app.velto.localhost/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto entries = acl.check("ping", "main", "main", CallerPage{.local = false, .url = c.address});
    EXPECT_EQ(entries.has_value(), c.granted);
    if (!entries) {
      EXPECT_EQ(entries.error(), "Command ping not allowed by ACL");
    }
  }
}

}  // namespace
}  // namespace webshell
