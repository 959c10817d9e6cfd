#pragma once

// What the sign-in integration tests share: a scratch folder, the platform stand-in over real
// HTTPS, and running a program with a changed environment.

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "platform/process.h"
#include "platform/result.h"
#include "scratch_files.h"

namespace signin_test {

// tests/fixtures/standin/server.py on port 443 with the test CA's server certificate; stopped
// on destruction. Needs the ctest lock "standin".
class StandIn {
 public:
  StandIn() = default;
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  // Starts the server and waits until it listens.
  [[nodiscard]] platform::Status start();

  // Scripts the answer to POSTs at path (see the server's docstring for the fields).
  [[nodiscard]] platform::Status script(const std::string& path, nlohmann::json answer) const;

  // The requests the stand-in logged, control requests left out, oldest first.
  [[nodiscard]] std::vector<nlohmann::json> requests() const;

  // The logged requests to one path.
  [[nodiscard]] std::vector<nlohmann::json> requests_to(const std::string& path) const;

 private:
  test_support::ScratchFolder work_;
  std::optional<platform::Child> server_;
};

// A header of a logged request, whatever the case of its name; none when it was not sent.
[[nodiscard]] std::optional<std::string> header(const nlohmann::json& request, const std::string& name);

// The sign-in client's settings for the test edition's web origin.
[[nodiscard]] shared_signin::net::ClientSettings standin_settings();

struct ProgramRun {
  std::optional<int> exit_code;
  std::string out;
  std::string err;
  std::chrono::milliseconds took{0};
};

// Runs the program with the variables set (or, with no value, removed) and waits for it. With
// Stdio::Close the program has no standard output and error at all.
[[nodiscard]] ProgramRun run_program(const std::filesystem::path& program,
                                     const std::vector<std::string>& args,
                                     const std::map<std::string, std::optional<std::string>>& env,
                                     platform::Stdio output = platform::Stdio::Capture);

}  // namespace signin_test
