#pragma once

// An operating-system error code and its message, shown to pages as
// "{message} (os error {code})".

#include <string>

namespace platform {

struct OsError {
  int code = 0;
  std::string message;

  // "{message} (os error {code})".
  [[nodiscard]] std::string text() const;
};

// The error for an errno value.
[[nodiscard]] OsError os_error(int code);

// The error for the current errno.
[[nodiscard]] OsError last_os_error();

}  // namespace platform
