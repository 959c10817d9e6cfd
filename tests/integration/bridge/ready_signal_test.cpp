// The ready signal in the real shell: a panel page closes the splash by itself once it has
// loaded, unless it asks to say so itself with the "velto-splash" meta element.

#include <regex>

#include "bridge_fixture.h"

namespace bridge_test {
namespace {

const std::regex kSplashClosed(R"(^splash: closed after \d+ ms \((page ready|timeout)\)$)");

class ReadySignalTest : public BridgeTest {};

TEST_F(ReadySignalTest, PlainPanelPageClosesTheSplashOnceLoaded) {
  // The page never calls the ready command itself.
  serve(panel_host(), "app/typing", page("await loaded(); report({ page: 'panel' });"));
  start_standin();
  start_shell();

  auto line = shell->wait_for_stderr(kSplashClosed, 90s);
  ASSERT_TRUE(line) << "the splash watcher wrote nothing";
  EXPECT_NE(line->find("(page ready)"), std::string::npos) << *line;
  EXPECT_TRUE(report_of("panel"));
}

TEST_F(ReadySignalTest, ManualPageAndItsChildFrameLeaveTheSignalToThePage) {
  // The child frame has no meta element of its own: it must stay silent all the same, being no
  // top frame. The page waits well past the splash watcher's first look, then reports before it
  // calls the ready command itself, so the splash must close only after that report.
  serve(panel_host(), "app/typing-child", page("await loaded(); report({ page: 'child' });"));
  serve(panel_host(), "app/typing",
        page(R"js(
          await loaded();
          await new Promise((done) => {
            const frame = document.createElement("iframe");
            frame.src = "/app/typing-child";
            frame.onload = done;
            document.body.appendChild(frame);
          });
          await sleep(3000);
          await report({ page: "calling" });
          report({ page: "called", answer: await call("velto_app_ready") });
        )js",
             R"(<meta name="velto-splash" content="manual">)"));
  start_standin();
  start_shell();

  auto line = shell->wait_for_stderr(kSplashClosed, 90s);
  ASSERT_TRUE(line) << "the splash watcher wrote nothing";
  EXPECT_FALSE(reports_of("calling").empty()) << "the splash closed before the page said it was ready";
  EXPECT_NE(line->find("(page ready)"), std::string::npos) << *line;
  auto called = report_of("called");
  ASSERT_TRUE(called);
  EXPECT_EQ((*called)["answer"], json({{"ok", true}, {"value", nullptr}}));
  EXPECT_TRUE(report_of("child"));
}

}  // namespace
}  // namespace bridge_test
