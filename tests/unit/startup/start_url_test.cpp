#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "main/startup.h"
#include "panel/panel_address.h"

namespace {

// The test edition's panel host is app.velto.localhost.
const std::string kPanel(panel::PANEL_URL);

struct StartCase {
  const char* name;
  std::vector<std::string> args;
  std::string start_url;
};

// Test names show the case's name, not its bytes.
void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.name;
}

const StartCase kCases[] = {
    {"no_argument", {"brellix"}, kPanel},
    {"empty_argument", {"brellix", ""}, kPanel},
    {"not_a_url", {"brellix", "app/typing"}, kPanel},
    {"flag_like", {"brellix", "--velto-signin-state=1"}, kPanel},
    {"panel_host_https",
     {"brellix", "https://app.velto.localhost/app/typing?x=1"},
     "https://app.velto.localhost/app/typing?x=1"},
    {"plain_http_refused", {"brellix", "http://app.velto.localhost/app/typing"}, kPanel},
    {"upper_case_scheme_and_host_kept",
     {"brellix", "HTTPS://APP.Velto.LOCALHOST/app/typing"},
     "HTTPS://APP.Velto.LOCALHOST/app/typing"},
    {"port_kept",
     {"brellix", "https://app.velto.localhost:8443/app/chess"},
     "https://app.velto.localhost:8443/app/chess"},
    {"user_info_kept",
     {"brellix", "https://me:pw@app.velto.localhost/"},
     "https://me:pw@app.velto.localhost/"},
    {"path_query_fragment_kept",
     {"brellix", "https://app.velto.localhost/other/../x?q#frag"},
     "https://app.velto.localhost/other/../x?q#frag"},
    {"surrounding_spaces_kept",
     {"brellix", "  https://app.velto.localhost/app/typing  "},
     "  https://app.velto.localhost/app/typing  "},
    {"host_with_further_label_refused", {"brellix", "https://app.velto.localhost.evil.test/"}, kPanel},
    {"subdomain_refused", {"brellix", "https://x.app.velto.localhost/"}, kPanel},
    {"prefix_host_refused", {"brellix", "https://evilapp.velto.localhost/"}, kPanel},
    {"other_platform_host_refused", {"brellix", "https://meko.velto.localhost/"}, kPanel},
    {"host_in_path_refused", {"brellix", "https://evil.test/app.velto.localhost"}, kPanel},
    {"second_position_ignored", {"brellix", "--x", "https://app.velto.localhost/app/chess"}, kPanel},
    {"file_url_refused", {"brellix", "file:///etc/passwd"}, kPanel},
    // Hosts compare in their ASCII form: full-width letters map to the panel host.
    {"full_width_host_kept",
     {"brellix", "https://\xEF\xBD\x81pp.velto.localhost/x"},
     "https://\xEF\xBD\x81pp.velto.localhost/x"},
    {"trailing_dot_refused", {"brellix", "https://app.velto.localhost./"}, kPanel},
    {"percent_encoded_host_kept",
     {"brellix", "https://%61pp.velto.localhost/"},
     "https://%61pp.velto.localhost/"},
    // An argument that is not UTF-8 is no address, and no crash.
    {"invalid_utf8_refused", {"brellix", "https://app.velto.localhost\xFF/"}, kPanel},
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
  EXPECT_EQ(kPanel, "https://app.velto.localhost/app/typing?standalone=1&sv=2.5.0.18");
}

}  // namespace
