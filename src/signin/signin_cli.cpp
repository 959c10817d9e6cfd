#include "signin/signin_cli.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "net/sign_out.h"
#include "platform/private_folder.h"
#include "signin_context.h"
#include "vault.h"

namespace signin {

namespace {

bool has_argument(const std::vector<std::string>& args, std::string_view flag) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& arg) { return arg == flag; });
}

}  // namespace

std::optional<SigninFlag> find_signin_flag(const std::vector<std::string>& args) {
  if (has_argument(args, "--velto-signin-state")) return SigninFlag::State;
  if (has_argument(args, "--velto-signout")) return SigninFlag::Signout;
  return std::nullopt;
}

SigninCliOutcome answer_signin_flag(SigninFlag flag) {
  const shared_signin::SigninContext context = shared_signin::default_signin_context();
  if (flag == SigninFlag::State) {
    // No lock and no request: only whether a valid record is stored. A vault error reads as signed out.
    const auto record = shared_signin::read_record(context);
    const bool signed_in = record && record->has_value();
    return {.stream = SigninCliOutcome::Stream::Out,
            .line = std::string("shared sign-in: ") + (signed_in ? "signed in" : "signed out") + "\n",
            .exit_code = 0,
            .diagnostic = {}};
  }
  const auto removed = shared_signin::net::sign_out_everywhere(context);
  if (!removed) {
    SigninCliOutcome failed{.stream = SigninCliOutcome::Stream::Err,
                            .line = "shared sign-in: sign-out failed (" + removed.error().text() + ")\n",
                            .exit_code = 2,
                            .diagnostic = {}};
    // "busy" also stands for a sign-in folder that is not safe to use; the user should learn which.
    if (removed.error().kind() == shared_signin::SigninError::Kind::Busy) {
      if (auto folder = platform::create_private_folder(context.dir); !folder)
        failed.diagnostic = "[velto-signin] sign-in folder refused: " + context.dir.string() + ": " +
                            folder.error().text() + "\n";
    }
    return failed;
  }
  return {.stream = SigninCliOutcome::Stream::Out,
          .line = std::string("shared sign-in: signed out (") + (*removed ? "record removed" : "no record") +
                  ")\n",
          .exit_code = 0,
          .diagnostic = {}};
}

void run_signin_cli(const std::vector<std::string>& args) {
  const auto flag = find_signin_flag(args);
  if (!flag) return;
  const SigninCliOutcome outcome = answer_signin_flag(*flag);
  std::fwrite(outcome.diagnostic.data(), 1, outcome.diagnostic.size(), stderr);
  // Without standard streams (started from the desktop) the write fails quietly.
  std::FILE* stream = outcome.stream == SigninCliOutcome::Stream::Out ? stdout : stderr;
  std::fwrite(outcome.line.data(), 1, outcome.line.size(), stream);
  std::fflush(stream);
  std::exit(outcome.exit_code);
}

}  // namespace signin
