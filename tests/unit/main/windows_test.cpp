/*
 * Checks the options of the two start-up windows, and what happens when they cannot be built,
 * without opening a real window. The option functions turn a title, an address and a language into
 * a description that the tests compare field by field. The build functions are run on a fake
 * application whose builds fail, because the two windows treat a failure differently.
 */
#include "main/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "unit_support.h"
#include "webshell/testing/fake_shell.h"
#include "windows/bridge.h"

namespace {

using test_support::kPanelHost;

using webshell::AppPage;
using webshell::ExternalUrl;

TEST(SplashWindow, IsASmallFramelessBoxAboveTheOthers) {
  const auto options = shell::splash_window_options("Brellix", "fa");
  EXPECT_EQ(options.label, "splash");
  ASSERT_TRUE(std::holds_alternative<AppPage>(options.url));
  EXPECT_EQ(std::get<AppPage>(options.url).path, "splash.html");
  EXPECT_EQ(options.title, "Brellix");
  // Asserted first, since reading the size through an empty optional would be undefined.
  ASSERT_TRUE(options.inner_size);
  EXPECT_EQ(options.inner_size->width, 640);
  EXPECT_EQ(options.inner_size->height, 400);
  EXPECT_FALSE(options.min_inner_size);
  EXPECT_FALSE(options.resizable);
  EXPECT_FALSE(options.decorations);
  EXPECT_TRUE(options.always_on_top);
  EXPECT_TRUE(options.skip_taskbar);
  EXPECT_TRUE(options.center);
  EXPECT_FALSE(options.maximized);
  EXPECT_TRUE(options.visible);
  EXPECT_TRUE(options.drag_drop_handler);
  // Both backgrounds must be given, the window's and the web view's, and both are opaque black.
  for (const auto& colour : {options.background_color, options.webview_background_color}) {
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->red, 0);
    EXPECT_EQ(colour->green, 0);
    EXPECT_EQ(colour->blue, 0);
    EXPECT_EQ(colour->alpha, 255);
  }
}

TEST(SplashWindow, LearnsOnlyTheBootLanguage) {
  // Compared as a whole, not by its beginning: the splash gets neither the panel address nor the
  // bridge script. An empty language still gives a complete assignment, so the variable is defined
  // either way.
  EXPECT_EQ(shell::splash_window_options("Brellix", "fa").initialization_script, R"(window.__VT_LANG="fa";)");
  EXPECT_EQ(shell::splash_window_options("Brellix", "").initialization_script, R"(window.__VT_LANG="";)");
}

TEST(MainWindow, IsHiddenAndMaximizedWithoutDragAndDrop) {
  // The address is passed twice: first as what the window opens, then as the text its script hands
  // to the page. They are equal here and differ in the next test.
  const auto options = shell::main_window_options("برلیکس", ExternalUrl{"https://" + kPanelHost + "/x"},
                                                  "https://" + kPanelHost + "/x", "en");
  EXPECT_EQ(options.label, "main");
  ASSERT_TRUE(std::holds_alternative<ExternalUrl>(options.url));
  EXPECT_EQ(std::get<ExternalUrl>(options.url).href, "https://" + kPanelHost + "/x");
  EXPECT_EQ(options.title, "برلیکس");
  ASSERT_TRUE(options.inner_size);
  EXPECT_EQ(options.inner_size->width, 1280);
  EXPECT_EQ(options.inner_size->height, 800);
  ASSERT_TRUE(options.min_inner_size);
  EXPECT_EQ(options.min_inner_size->width, 480);
  EXPECT_EQ(options.min_inner_size->height, 360);
  EXPECT_TRUE(options.maximized);
  EXPECT_FALSE(options.visible);
  EXPECT_FALSE(options.drag_drop_handler);
  EXPECT_TRUE(options.resizable);
  EXPECT_TRUE(options.decorations);
  EXPECT_FALSE(options.always_on_top);
  EXPECT_FALSE(options.skip_taskbar);
  EXPECT_FALSE(options.center);
  // Unlike the splash, the main window sets no background of its own.
  EXPECT_FALSE(options.background_color);
  EXPECT_FALSE(options.webview_background_color);
}

TEST(MainWindow, ValueHoldsTheStartAddressNotTheOpenedOne) {
  // The window opens a hand-off address but must keep the start address for its scope guard.
  const auto options =
      shell::main_window_options("Brellix", ExternalUrl{"https://" + kPanelHost + "/api/sso/session"},
                                 "https://" + kPanelHost + "/app/typing?q=\"a\\b'", "");
  // The address lands inside a double-quoted script string, so quotes and backslashes are escaped:
  // q="a\b' becomes q=\"a\\b'. The apostrophe needs no escape there. The bridge script comes last,
  // when both values are already set.
  EXPECT_EQ(options.initialization_script, "window.__VT_PANEL_URL=\"https://" + kPanelHost +
                                               "/app/typing?q=\\\"a\\\\b'\";\n"
                                               "window.__VT_BOOT_LANG=\"\";\n" +
                                               std::string(windows::bridge_script()));
}

TEST(StartupWindows, SplashFailureIsDroppedMainFailureIsReturned) {
  auto app = std::make_shared<webshell::testing::FakeApp>();
  app->fail_builds("no display");
  // Returns nothing, so a caller cannot learn of the failure; the start goes on without a splash.
  shell::build_splash_window(*app, "Brellix", "fa");  // must not throw or abort
  // The same application still fails its builds, and here the caller gets the error text.
  auto main = shell::build_main_window(*app, "Brellix", AppPage{"index.html"}, "x", "");
  ASSERT_FALSE(main);
  EXPECT_EQ(main.error(), "no display");
}

}  // namespace
