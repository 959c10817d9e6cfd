#include "platform/os_error.h"

#include <cerrno>
#include <cstring>

namespace platform {

std::string OsError::text() const {
  return message + " (os error " + std::to_string(code) + ")";
}

OsError os_error(int code) {
  char buffer[256] = {};
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return OsError{code, message ? message : "Unknown error"};
}

OsError last_os_error() {
  return os_error(errno);
}

}  // namespace platform
