// Stands in for the shell where the shell binary is not built: answers the sign-in flags the
// way start-up does, and exits with 3 when there was no flag to answer.

#include <string>
#include <vector>

#include "signin/signin_cli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  signin::run_signin_cli(args);
  return 3;
}
