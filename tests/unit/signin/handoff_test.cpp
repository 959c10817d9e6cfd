/*
 * Runs the start of a shared session in the cases where it cannot or must not go ahead, and checks
 * three things together: the result, the exact lines logged and the remembered sign-out stamp.
 * With the switch off, the start address comes back untouched; when the lock cannot be had, the
 * result is Busy. The fixture supplies the directory, the marker and the stamp.
 */
#include <gtest/gtest.h>
#include <velto/edition.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "signin/shared_session.h"
#include "signin/signout_watch.h"
#include "signin_shell_fixture.h"

namespace signin_shell_test {
namespace {

const std::string kStart = std::string(velto::edition::kWebOrigin) + "/app/typing?standalone=1";

TEST_F(SigninShellTest, HandoffWhenOffGivesTheStartAddressAndReadsNothing) {
  // Blanks around the 0 must not matter.
  for (const char* off : {"0", " 0 ", "\t0\n"}) {
    set_switch(off);
    // A non-zero stamp, so that a read of the absent marker, which gives 0, would show.
    seen->stamp = 5;
    platform::Result<std::string, signin::HandoffFailure> address;
    const auto lines = signin_lines_of([&] { address = signin::start_shared_session(kStart, *seen); });
    ASSERT_TRUE(address) << off;
    EXPECT_EQ(*address, kStart);
    EXPECT_EQ(lines, std::vector<std::string>{"start: off"});
    EXPECT_FALSE(std::filesystem::exists(dir)) << "the sign-in directory was created";
    EXPECT_EQ(seen->stamp.load(), 5);
  }
}

TEST_F(SigninShellTest, HandoffWhileTheLockIsHeldIsBusyAndTakesTheMarkerAsKnown) {
  write_marker("1234\n");
  hold_lock();
  platform::Result<std::string, signin::HandoffFailure> address;
  const auto lines = signin_lines_of([&] { address = signin::start_shared_session(kStart, *seen); });
  ASSERT_FALSE(address);
  EXPECT_EQ(address.error(), signin::HandoffFailure::Busy);
  EXPECT_EQ(lines, std::vector<std::string>{"start: own sign-in (busy)"});
  // The stamp began at 0, so 1234 proves the marker was read although the handoff failed.
  EXPECT_EQ(seen->stamp.load(), 1234);
  EXPECT_TRUE(std::filesystem::exists(lock_path()));
}

TEST_F(SigninShellTest, HandoffWithAnUncreatableDirectoryIsBusy) {
  test_support::write_text(scratch.path() / "file", "x");
  // The parent is a regular file, so no directory can be made under it.
  platform::set_env("VELTO_SIGNIN_DIR", (scratch.path() / "file" / "signin").string());
  seen->stamp = 9;
  platform::Result<std::string, signin::HandoffFailure> address;
  const auto lines = signin_lines_of([&] { address = signin::start_shared_session(kStart, *seen); });
  ASSERT_FALSE(address);
  EXPECT_EQ(address.error(), signin::HandoffFailure::Busy);
  EXPECT_EQ(lines, std::vector<std::string>{"start: own sign-in (busy)"});
  // No marker there reads as 0, which is taken as known all the same.
  EXPECT_EQ(seen->stamp.load(), 0);
}

}  // namespace
}  // namespace signin_shell_test
