/*
 * Tests two decisions: check_panel_address returns an address in normalized form or the kind of
 * refusal, and is_own_page says whether a window is the main window showing a page of the panel.
 * In both, scheme and host decide, while port, user info, path, query and fragment do not matter.
 * The tables build most of their addresses from the edition's constants, so they follow the
 * edition they are compiled for.
 */
#include "panel/panel_address.h"

#include <gtest/gtest.h>
#include <velto/edition.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webshell/testing/fake_shell.h"
#include "weburl/url.h"

namespace panel {
namespace {

using webshell::testing::FakeWindow;

const std::string kOrigin(velto::edition::kWebOrigin);  // https://<panel host>
const std::string kHost = weburl::parse(PANEL_URL)->hostname();

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string with_scheme(const std::string& scheme) {
  return scheme + kOrigin.substr(kOrigin.find(':'));
}

// `refusal` is read only when `href` is empty. Its default covers the addresses that parse but
// have the wrong scheme, another host or no host at all.
struct AddressCase {
  std::string name;
  std::string url;
  std::optional<std::string> href;  // none: refused
  AddressRefusal refusal = AddressRefusal::foreign_host;
};

class AddressCheckTest : public testing::TestWithParam<AddressCase> {};

// Accepted addresses are expected in normalized form: scheme and host in lower case, and port 443
// dropped because it is the default for https, while 8443 stays. In panel_host_in_user_info the
// panel host stands before the "@", so the real host is foreign.localhost. Only text that does not
// parse is a bad_address: a relative path, an empty text, or port 99999, which is above the limit
// of 65535.
const std::vector<AddressCase> kAddressCases = {
    {"panel_page", kOrigin + "/app/x", kOrigin + "/app/x"},
    {"other_port_user_query_fragment", "https://u:p@" + kHost + ":8443/a/b?q=1#f",
     "https://u:p@" + kHost + ":8443/a/b?q=1#f"},
    {"upper_case_scheme_and_host", "HTTPS://" + upper(kHost) + "/App/X", kOrigin + "/App/X"},
    {"default_port_dropped", kOrigin + ":443/x", kOrigin + "/x"},
    {"http_on_panel_host", "http://" + kHost + "/x", std::nullopt},
    {"other_app_origin", std::string(velto::edition::kOtherAppOrigin) + "/x", std::nullopt},
    {"platform_domain_itself", "https://" + std::string(velto::edition::kPlatformDomain) + "/", std::nullopt},
    {"foreign_host", "https://foreign.localhost/app/x", std::nullopt},
    {"panel_host_as_prefix", kOrigin + ".evil.example/x", std::nullopt},
    {"panel_host_in_user_info", "https://" + kHost + "@foreign.localhost/", std::nullopt},
    {"websocket_scheme", "wss://" + kHost + "/x", std::nullopt},
    {"no_host", "data:text/html,hi", std::nullopt},
    {"relative", "/app/x", std::nullopt, AddressRefusal::bad_address},
    {"empty", "", std::nullopt, AddressRefusal::bad_address},
    {"bad_port", kOrigin + ":99999/", std::nullopt, AddressRefusal::bad_address},
};

TEST_P(AddressCheckTest, AcceptsOnlyHttpsOnThePanelHost) {
  const AddressCase& c = GetParam();
  auto checked = check_panel_address(c.url, PANEL_URL);
  if (c.href) {
    ASSERT_TRUE(checked) << c.url;
    EXPECT_EQ(*checked, *c.href);
  } else {
    // The message reads *checked only when the assertion fails, which is just when there is a
    // value to read.
    ASSERT_FALSE(checked) << c.url << " gave " << *checked;
    EXPECT_EQ(checked.error(), c.refusal);
  }
}

INSTANTIATE_TEST_SUITE_P(Addresses, AddressCheckTest, testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return info.param.name; });

// The first address would be accepted against PANEL_URL, so the refusal can only come from the
// second argument, and it has a kind of its own.
TEST(AddressCheckTest, APanelAddressThatDoesNotParseRefusesEverything) {
  auto checked = check_panel_address(kOrigin + "/app/x", "not an address");
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), AddressRefusal::no_panel_address);
}

// `url_query_fails` makes the window unable to tell its address; `own` is the expected answer.
struct OwnPageCase {
  std::string name;
  std::string label;
  std::string url;
  bool url_query_fails;
  bool own;
};

std::vector<OwnPageCase> own_page_cases() {
  const std::string other_host = "https://elsewhere." + std::string(velto::edition::kPlatformDomain);
  return {
      {"panel_address", "main", std::string(velto::edition::kPanelUrl), false, true},
      {"sub_page_with_query", "main", kOrigin + "/app/typing/lesson/3?tab=2#top", false, true},
      {"other_port", "main", kOrigin + ":8443/app/typing", false, true},
      {"other_path", "main", kOrigin + "/app/other", false, true},
      {"user_info", "main", with_scheme("https").replace(8, 0, "user:pw@") + "/app/typing", false, true},
      {"upper_case_scheme_and_host", "main", upper(kOrigin) + "/app/typing", false, true},
      {"http_on_panel_host", "main", with_scheme("http") + "/app/typing", false, false},
      {"other_host_of_platform", "main", other_host + "/app/typing", false, false},
      {"panel_host_as_user_info", "main", "https://" + kOrigin.substr(8) + "@foreign.localhost/", false,
       false},
      {"local_page", "main", "brellix-app://localhost/index.html", false, false},
      {"not_an_address", "main", "not a url", false, false},
      {"url_query_fails", "main", std::string(velto::edition::kPanelUrl), true, false},
      {"label_case", "Main", std::string(velto::edition::kPanelUrl), false, false},
      {"label_longer", "main2", std::string(velto::edition::kPanelUrl), false, false},
      {"game_label", "velto-battle-1", std::string(velto::edition::kPanelUrl), false, false},
      {"splash_label", "splash", std::string(velto::edition::kPanelUrl), false, false},
  };
}

class OwnPageTest : public testing::TestWithParam<OwnPageCase> {};

TEST_P(OwnPageTest, Decides) {
  const auto& c = GetParam();
  auto window = std::make_shared<FakeWindow>(c.label, c.url);
  // Set before the question is asked. A window whose address cannot be read counts as not the own
  // page, even with the right label.
  window->fail_url_query(c.url_query_fails);
  EXPECT_EQ(is_own_page(window), c.own) << c.url;
}

INSTANTIATE_TEST_SUITE_P(Callers, OwnPageTest, testing::ValuesIn(own_page_cases()),
                         [](const testing::TestParamInfo<OwnPageCase>& info) { return info.param.name; });

// A missing window is an ordinary "no", so callers may pass a null pointer.
TEST(OwnPageNullTest, NoWindowIsNotTheOwnPage) {
  EXPECT_FALSE(is_own_page(nullptr));
}

}  // namespace
}  // namespace panel
