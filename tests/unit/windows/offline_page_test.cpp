#include "windows/offline_page.h"

#include <gtest/gtest.h>
#include <velto/edition.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../tovani/test_support.h"
#include "panel/panel_address.h"
#include "platform/process.h"
#include "webshell/testing/fake_shell.h"

namespace windows {
namespace {

using panel::PANEL_URL;
using webshell::testing::FakeWindow;

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

struct LiteralCase {
  std::string name;
  std::string text;
  std::string literal;
};

class ScriptLiteralTest : public testing::TestWithParam<LiteralCase> {};

const std::vector<LiteralCase> kLiteralCases = {
    {"plain_address", "https://a.example/app/typing?standalone=1&sv=2",
     "\"https://a.example/app/typing?standalone=1&sv=2\""},
    {"backslash_and_quote", "a\\b\"c", "\"a\\\\b\\\"c\""},
    {"apostrophe_kept", "it's", "\"it's\""},
    {"line_feed_and_return", "a\nb\rc", "\"a\\nb\\rc\""},
    {"line_and_paragraph_separators",
     "a\xE2\x80\xA8"
     "b\xE2\x80\xA9"
     "c",
     "\"a\\u2028b\\u2029c\""},
    {"other_e2_80_characters_kept",
     "a\xE2\x80\x94"
     "b",
     "\"a\xE2\x80\x94"
     "b\""},  // em dash
    {"end_of_script_cannot_appear", "x</script><b>", "\"x\\u003c/script>\\u003cb>\""},
    {"persian_kept", "\xD9\x88\xD9\x84", "\"\xD9\x88\xD9\x84\""},
    {"empty", "", "\"\""},
};

TEST_P(ScriptLiteralTest, WritesTheTextAsAQuotedLiteral) {
  EXPECT_EQ(script_string_literal(GetParam().text), GetParam().literal);
}

INSTANTIATE_TEST_SUITE_P(Literals, ScriptLiteralTest, testing::ValuesIn(kLiteralCases),
                         [](const auto& info) { return info.param.name; });

// What a real script engine reads from the literal is exactly the text.
TEST(ScriptLiteralTest, AScriptEngineReadsBackTheExactText) {
  tovani::test::ScratchFolder scratch;
  const std::string text = "https://h/\\p\"q'\n\r\xE2\x80\xA8\xE2\x80\xA9</script>\xD9\x88?a=1&b=2#f";
  const auto script = scratch.path() / "read.js";
  tovani::test::write_text(script, "process.stdout.write(Buffer.from(" + script_string_literal(text) +
                                       ", 'utf8').toString('hex'));");
  auto ran = platform::run({.program = "node",
                            .args = {script.string()},
                            .stdout_mode = platform::Stdio::Capture,
                            .stderr_mode = platform::Stdio::Capture});
  if (!ran) GTEST_SKIP() << "no script engine: " << ran.error().text();
  ASSERT_TRUE(ran->status.success()) << ran->stderr_text;
  std::string hex;
  for (const unsigned char c : text) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", c);
    hex += pair;
  }
  EXPECT_EQ(ran->stdout_text, hex);
}

TEST(EscapeHtmlTest, EscapesTheFourMarkupCharactersAmpersandFirst) {
  EXPECT_EQ(escape_html("A&B <\"x\"> 'y' &amp;"), "A&amp;B &lt;&quot;x&quot;&gt; 'y' &amp;amp;");
}

TEST(OfflinePageTest, ShowsTheEscapedTitleTheCodeAndRetriesTheStartAddress) {
  const std::string html = offline_page_html("Tom & \"Jerry\" <b>", PANEL_URL, 12);
  EXPECT_EQ(html.rfind("<!doctype html><html lang=\"fa\" dir=\"rtl\"><head><meta charset=\"utf-8\">", 0), 0U);
  EXPECT_NE(html.find("<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"),
            std::string::npos);
  EXPECT_NE(html.find("<title>Tom &amp; &quot;Jerry&quot; &lt;b&gt;</title>"), std::string::npos);
  EXPECT_NE(html.find("<h1>Tom &amp; &quot;Jerry&quot; &lt;b&gt;</h1>"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("<small>\xDA\xA9\xD8\xAF\xD9\x90 \xD8\xAE\xD8\xB7\xD8\xA7 \xC2\xB7 error 12</small>"),
            std::string::npos);  // کدِ خطا · error 12
  EXPECT_NE(html.find("<button id=\"r\">"), std::string::npos);
  EXPECT_NE(
      html.find("The Velto server cannot be reached. Check the internet connection \xE2\x80\x94 we retry "
                "every 10 seconds."),
      std::string::npos);
  EXPECT_NE(html.find("\xF0\x9F\x93\xA1"), std::string::npos);
  // The start address reaches the script exactly as set-up holds it, query and all.
  EXPECT_NE(html.find("const U=\"" + std::string(PANEL_URL) + "\";"), std::string::npos);
  EXPECT_NE(html.find("location.replace(U)"), std::string::npos);
  EXPECT_NE(html.find("addEventListener(\"click\",go)"), std::string::npos);
  EXPECT_EQ(count_of(html, "setInterval(go,10000)"), 1U);
}

TEST(OfflinePageTest, AHostileStartAddressCannotLeaveTheScript) {
  const std::string html = offline_page_html("T", "https://h/</script><script>alert(1)//\u2028x", 0);
  EXPECT_EQ(count_of(html, "<script>"), 1U);
  EXPECT_EQ(count_of(html, "</script>"), 1U);
  EXPECT_NE(html.find("const U=\"https://h/\\u003c/script>\\u003cscript>alert(1)//\\u2028x\";"),
            std::string::npos);
}

class OfflineHandlerTest : public testing::Test {
 protected:
  void SetUp() override { install_offline_page(main, "Brellix", std::string(PANEL_URL)); }

  FakeWindow main{"main", std::string(PANEL_URL)};
};

TEST_F(OfflineHandlerTest, ACancelledLoadLeavesTheWindowAlone) {
  main.fire_load_failed({.url = std::string(PANEL_URL), .web_error_status = kLoadCancelled});
  EXPECT_TRUE(main.log().empty());
  EXPECT_TRUE(main.last_html().empty());
}

TEST_F(OfflineHandlerTest, EveryOtherFailureShowsAFreshPageWithoutAPlatformOrigin) {
  for (const int status : {0, 12, 13, 7}) {
    main.fire_load_failed({.url = "https://elsewhere.example/", .web_error_status = status});
    EXPECT_EQ(main.last_html(), offline_page_html("Brellix", PANEL_URL, status)) << status;
  }
  EXPECT_EQ(main.log(), (std::vector<std::string>(4, "load_html about:blank")));
}

TEST_F(OfflineHandlerTest, AFailedPageLoadIsIgnored) {
  main.fail("load_html");
  main.fire_load_failed({.url = std::string(PANEL_URL), .web_error_status = 12});
  main.fire_load_failed({.url = std::string(PANEL_URL), .web_error_status = 12});
  EXPECT_EQ(main.log().size(), 2U);
}

}  // namespace
}  // namespace windows
