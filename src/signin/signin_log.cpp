#include "signin/signin_log.h"

#include <cstdio>
#include <string>

namespace signin {

void log_signin(std::string_view text) {
  std::string line = "[velto-signin] ";
  line.append(text);
  line.push_back('\n');
  // One write, so that lines from the watcher and the commands do not interleave. Without a
  // standard error stream the write fails quietly.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace signin
