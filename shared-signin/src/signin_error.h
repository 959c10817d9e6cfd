#pragma once

// The error of the sign-in library's operations. Its text is what pages, diagnostics and the
// command line show.

#include <string>
#include <utility>

namespace shared_signin {

class SigninError {
 public:
  enum class Kind { Busy, Refused, NoVault, Message };

  static SigninError busy() { return SigninError(Kind::Busy, {}); }
  static SigninError refused() { return SigninError(Kind::Refused, {}); }
  static SigninError no_vault() { return SigninError(Kind::NoVault, {}); }
  // A fixed word such as "unavailable", "bad-reply", "bad-token" or "bad-ticket".
  static SigninError message(std::string word) { return SigninError(Kind::Message, std::move(word)); }

  // Which of the four kinds this is.
  [[nodiscard]] Kind kind() const { return kind_; }

  // "busy", "refused", "no-vault", or the message itself.
  [[nodiscard]] std::string text() const {
    switch (kind_) {
      case Kind::Busy:
        return "busy";
      case Kind::Refused:
        return "refused";
      case Kind::NoVault:
        return "no-vault";
      case Kind::Message:
        break;
    }
    return message_;
  }

  friend bool operator==(const SigninError&, const SigninError&) = default;

 private:
  SigninError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

}  // namespace shared_signin
