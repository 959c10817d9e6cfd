/*
 * Checks the page shown when a load fails, both how its HTML is built and when it replaces a
 * window's content. The first tests call escape_html and offline_page_html directly and search the
 * returned text. The handler tests install the handler on a fake window, fire failed loads at it,
 * then compare the window's log and last HTML with what the page builder gives.
 */
#include "windows/offline_page.h"

#include <gtest/gtest.h>
#include <velto/edition.h>

#include <string>
#include <vector>

#include "panel/panel_address.h"
#include "webshell/testing/fake_shell.h"

namespace windows {
namespace {

using panel::PANEL_URL;
using webshell::testing::FakeWindow;

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // Each search resumes after the whole match, so overlapping matches count once. The part must
  // not be empty, or the search would never move on.
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

TEST(EscapeHtmlTest, EscapesTheFourMarkupCharactersAmpersandFirst) {
  // Were the ampersand replaced last, "<" would first become "&lt;" and then "&amp;lt;". An entity
  // already in the text is escaped again, so "&amp;" shows as typed.
  EXPECT_EQ(escape_html("A&B <\"x\"> 'y' &amp;"), "A&amp;B &lt;&quot;x&quot;&gt; 'y' &amp;amp;");
}

TEST(OfflinePageTest, ShowsTheEscapedTitleTheCodeAndRetriesTheStartAddress) {
  const std::string html = offline_page_html("Tom & \"Jerry\" <b>", PANEL_URL, 12);
  // rfind from position 0 can match only at the start, so this is a prefix test.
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
  // The page has one script element of its own; an unescaped address would raise both counts.
  EXPECT_EQ(count_of(html, "<script>"), 1U);
  EXPECT_EQ(count_of(html, "</script>"), 1U);
  EXPECT_NE(html.find("const U=\"https://h/\\u003c/script>\\u003cscript>alert(1)//\\u{2028}x\";"),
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
    // The failed address differs from the panel's, yet the expected page retries PANEL_URL: the
    // address given at installation counts, not the one in the event.
    main.fire_load_failed({.url = "https://elsewhere.example/", .web_error_status = status});
    EXPECT_EQ(main.last_html(), offline_page_html("Brellix", PANEL_URL, status)) << status;
  }
  EXPECT_EQ(main.log(), (std::vector<std::string>(4, "load_html about:blank")));
}

TEST_F(OfflineHandlerTest, AFailedPageLoadIsIgnored) {
  main.fail("load_html");
  main.fire_load_failed({.url = std::string(PANEL_URL), .web_error_status = 12});
  main.fire_load_failed({.url = std::string(PANEL_URL), .web_error_status = 12});
  // Two entries show that the second failure tried again after the first page load had failed.
  EXPECT_EQ(main.log().size(), 2U);
}

}  // namespace
}  // namespace windows
