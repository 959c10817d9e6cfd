/*
 * Checks how shell::choose_start_url picks the address to open from the command line. The first
 * argument after the program name is taken when it is an https address on the panel host;
 * otherwise the built-in panel address is used. An accepted argument comes back exactly as
 * written, not in its parsed form. A table of cases drives one parameterized test, and a last test
 * ties the host and the panel address to the edition's platform domain.
 */
#include <gtest/gtest.h>
#include <velto/edition.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "main/startup.h"
#include "panel/panel_address.h"
#include "unit_support.h"

namespace {

const std::string kPanel(panel::PANEL_URL);
// The edition's panel host is "app." and the platform domain (the last test holds it to that).
const std::string& kHost = test_support::kPanelHost;

std::string upper_case(std::string text) {
  // Taken as unsigned char because toupper is undefined for negative values other than EOF, which
  // a plain char can hold.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// `args` is the whole command line with the program name first. `name` becomes part of the test's
// name, so it must be unique and made of letters, digits and underscores.
struct StartCase {
  const char* name;
  std::vector<std::string> args;
  std::string start_url;
};

// Test names show the case's name, not its bytes.
void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.name;
}

// An expected value of kPanel means the argument was refused; the accepted cases repeat the
// argument. Two of them respell the host's first letter, "a": the bytes EF BD 81 are the
// full-width letter U+FF41, and %61 is the same letter percent-encoded. Both pass because the host
// is compared after parsing, while the result keeps the spelling it was given.
const StartCase kCases[] = {
    {"no_argument", {"brellix"}, kPanel},
    {"empty_argument", {"brellix", ""}, kPanel},
    {"not_a_url", {"brellix", "app/typing"}, kPanel},
    {"flag_like", {"brellix", "--velto-signin-state=1"}, kPanel},
    {"panel_host_https",
     {"brellix", "https://" + kHost + "/app/typing?x=1"},
     "https://" + kHost + "/app/typing?x=1"},
    {"plain_http_refused", {"brellix", "http://" + kHost + "/app/typing"}, kPanel},
    {"upper_case_scheme_and_host_kept",
     {"brellix", "HTTPS://" + upper_case(kHost) + "/app/typing"},
     "HTTPS://" + upper_case(kHost) + "/app/typing"},
    {"port_kept",
     {"brellix", "https://" + kHost + ":8443/app/chess"},
     "https://" + kHost + ":8443/app/chess"},
    {"user_info_kept", {"brellix", "https://me:pw@" + kHost + "/"}, "https://me:pw@" + kHost + "/"},
    {"path_query_fragment_kept",
     {"brellix", "https://" + kHost + "/other/../x?q#frag"},
     "https://" + kHost + "/other/../x?q#frag"},
    {"surrounding_spaces_kept",
     {"brellix", "  https://" + kHost + "/app/typing  "},
     "  https://" + kHost + "/app/typing  "},
    {"host_with_further_label_refused", {"brellix", "https://" + kHost + ".evil.test/"}, kPanel},
    {"subdomain_refused", {"brellix", "https://x." + kHost + "/"}, kPanel},
    {"prefix_host_refused", {"brellix", "https://evil" + kHost + "/"}, kPanel},
    {"other_platform_host_refused", {"brellix", "https://" + test_support::kOtherAppHost + "/"}, kPanel},
    {"host_in_path_refused", {"brellix", "https://evil.test/" + kHost}, kPanel},
    {"second_position_ignored", {"brellix", "--x", "https://" + kHost + "/app/chess"}, kPanel},
    {"file_url_refused", {"brellix", "file:///etc/passwd"}, kPanel},
    // Hosts compare in their ASCII form: full-width letters map to the panel host.
    {"full_width_host_kept",
     {"brellix", "https://\xEF\xBD\x81" + kHost.substr(1) + "/x"},
     "https://\xEF\xBD\x81" + kHost.substr(1) + "/x"},
    {"trailing_dot_refused", {"brellix", "https://" + kHost + "./"}, kPanel},
    {"percent_encoded_host_kept",
     {"brellix", "https://%61" + kHost.substr(1) + "/"},
     "https://%61" + kHost.substr(1) + "/"},
    // An argument that is not UTF-8 is no address, and no crash.
    {"invalid_utf8_refused", {"brellix", "https://" + kHost + "\xFF/"}, kPanel},
};

class StartUrlTest : public testing::TestWithParam<StartCase> {};

TEST_P(StartUrlTest, TakesOnlyAnHttpsAddressOnThePanelHost) {
  EXPECT_EQ(shell::choose_start_url(GetParam().args), GetParam().start_url);
}

INSTANTIATE_TEST_SUITE_P(Arguments, StartUrlTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StartCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(PanelUrl, IsTheWebOriginWithTheTypingPanel) {
  EXPECT_EQ(kHost, "app." + std::string(velto::edition::kPlatformDomain));
  // Written out in full, query included, so a change to PANEL_URL has to be repeated here.
  EXPECT_EQ(kPanel, "https://" + kHost + "/app/typing?standalone=1&sv=2.5.0.18");
}

}  // namespace
