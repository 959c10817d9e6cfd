#include <string>
#include <vector>

#include "main/startup.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
  platform::attach_missing_standard_streams();
  // Arguments that are not valid UTF-8 are passed on as they are: the start-address rule then
  // simply does not take them.
  std::vector<std::string> args(argv, argv + argc);
  shell::shell_main(std::move(args));
}
