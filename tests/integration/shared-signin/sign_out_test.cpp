// Sign-out everywhere with the real Secret Service, the real lock file and marker, and the
// logout request going to the platform stand-in over HTTPS.

#include "net/sign_out.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/files.h"
#include "signin_dir.h"
#include "signin_fixtures.h"
#include "signout_marker.h"
#include "vault.h"

namespace shared_signin::net {
namespace {

using namespace std::chrono_literals;

const std::string kToken = "refresh/token+abc=";

class SignOutTest : public testing::Test {
 protected:
  SignOutTest()
      : context_{"ir.velto.desktop.signin.test-" + std::to_string(::getpid()), "shared",
                 dir_.path() / "shared", 300ms, signin_http_client()} {}

  void SetUp() override { ASSERT_TRUE(standin_.start()); }
  void TearDown() override { (void)vault_delete(context_); }

  void store_record() { ASSERT_TRUE(vault_write(context_, SharedRecord{1, "u1", kToken, 5}.to_json())); }
  [[nodiscard]] std::optional<std::string> stored_text() const {
    return vault_read(context_).value_or("<error>");
  }
  [[nodiscard]] bool marker_exists() const { return std::filesystem::exists(context_.dir / "signed-out-at"); }

  test_support::ScratchFolder dir_;
  signin_test::StandIn standin_;
  SigninContext context_;
};

TEST_F(SignOutTest, WithARecordRevokesDeletesAndRaisesTheMarker) {
  ASSERT_TRUE(standin_.script("/api/auth/logout", {{"status", 200}, {"body", "{}"}}));
  store_record();
  const auto before = now_ms();
  const auto removed = sign_out_everywhere(context_);
  ASSERT_TRUE(removed) << removed.error().text();
  EXPECT_TRUE(*removed);

  const auto logouts = standin_.requests_to("/api/auth/logout");
  ASSERT_EQ(logouts.size(), 1u);
  EXPECT_EQ(logouts[0]["body"], R"({"everywhere":true,"refreshToken":"refresh/token+abc="})");
  EXPECT_EQ(stored_text(), std::nullopt);
  EXPECT_GE(signed_out_at(context_.dir), before);
  EXPECT_FALSE(std::filesystem::exists(context_.dir / "device.lock"));
}

TEST_F(SignOutTest, WithoutARecordSendsNothingAndStillRaisesTheMarker) {
  const auto removed = sign_out_everywhere(context_);
  ASSERT_TRUE(removed) << removed.error().text();
  EXPECT_FALSE(*removed);
  EXPECT_TRUE(standin_.requests().empty());
  EXPECT_GT(signed_out_at(context_.dir), 0);
}

TEST_F(SignOutTest, TextThatIsNotARecordIsDeletedWithoutARequest) {
  ASSERT_TRUE(vault_write(context_, R"({"v":2,"user_id":"u1","refresh_token":"refresh/token+abc="})"));
  const auto removed = sign_out_everywhere(context_);
  ASSERT_TRUE(removed) << removed.error().text();
  EXPECT_FALSE(*removed);
  EXPECT_TRUE(standin_.requests().empty());
  EXPECT_EQ(stored_text(), std::nullopt);
  EXPECT_TRUE(marker_exists());
}

TEST_F(SignOutTest, FailingLogoutDoesNotStopTheLocalSignOut) {
  ASSERT_TRUE(standin_.script("/api/auth/logout", {{"status", 500}, {"body", R"({"error":"x"})"}}));
  store_record();
  const auto removed = sign_out_everywhere(context_);
  ASSERT_TRUE(removed) << removed.error().text();
  EXPECT_TRUE(*removed);
  EXPECT_EQ(standin_.requests_to("/api/auth/logout").size(), 1u);
  EXPECT_EQ(stored_text(), std::nullopt);
  EXPECT_TRUE(marker_exists());
}

TEST_F(SignOutTest, UnreachablePlatformDoesNotStopTheLocalSignOut) {
  SigninContext offline{context_.vault_service, context_.vault_account, context_.dir, context_.lock_timeout,
                        signin_http_client("https://localhost:9")};
  store_record();
  const auto removed = sign_out_everywhere(offline);
  ASSERT_TRUE(removed) << removed.error().text();
  EXPECT_TRUE(*removed);
  EXPECT_EQ(stored_text(), std::nullopt);
  EXPECT_TRUE(marker_exists());
}

TEST_F(SignOutTest, MarkerInTheFutureIsRaisedByOne) {
  ASSERT_TRUE(platform::create_directories(context_.dir));
  ASSERT_TRUE(platform::write_file(context_.dir / "signed-out-at", "99999999999999\n"));
  ASSERT_TRUE(sign_out_everywhere(context_));
  EXPECT_EQ(platform::read_file(context_.dir / "signed-out-at").value(), "100000000000000\n");
}

TEST_F(SignOutTest, HeldLockIsBusyAndChangesNothing) {
  store_record();
  ASSERT_TRUE(platform::create_directories(context_.dir));
  ASSERT_TRUE(platform::create_new_file(context_.dir / "device.lock", "424242\n"));
  const auto removed = sign_out_everywhere(context_);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().text(), "busy");
  EXPECT_TRUE(standin_.requests().empty());
  EXPECT_NE(stored_text(), std::nullopt);
  EXPECT_FALSE(marker_exists());
  EXPECT_EQ(platform::read_file(context_.dir / "device.lock").value(), "424242\n");
}

TEST_F(SignOutTest, UnreadableVaultIsNoVaultAndChangesNothing) {
  // Bytes that are not UTF-8, stored by some other program.
  SecretSchema* schema =
      secret_schema_new(context_.vault_service.c_str(), SECRET_SCHEMA_NONE, "service",
                        SECRET_SCHEMA_ATTRIBUTE_STRING, "account", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  SecretValue* value = secret_value_new("\xff\xfe", 2, "text/plain");
  ASSERT_TRUE(secret_password_store_binary_sync(schema, SECRET_COLLECTION_DEFAULT, "raw", value, nullptr,
                                                nullptr, "service", context_.vault_service.c_str(), "account",
                                                "shared", nullptr));
  secret_value_unref(value);
  secret_schema_unref(schema);

  const auto removed = sign_out_everywhere(context_);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().text(), "no-vault");
  EXPECT_TRUE(standin_.requests().empty());
  EXPECT_FALSE(vault_read(context_)) << "the entry was deleted";
  EXPECT_FALSE(marker_exists());
  EXPECT_FALSE(std::filesystem::exists(context_.dir / "device.lock"));
}

}  // namespace
}  // namespace shared_signin::net
