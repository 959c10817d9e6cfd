/*
 * Runs a local Python server in place of the platform and lets a test script its answers, read
 * back what it was sent, and run a program under a changed environment. start launches the server
 * on a scratch folder and keeps the child once the ready file exists. script goes over the network
 * through the real sign-in client, so it needs a started server, while requests and requests_to
 * read the log file that the server was told to write. run_program does not depend on the server
 * and reports a failed launch in the same struct as a finished run.
 */
#include "signin_fixtures.h"

#include <unistd.h>
#include <velto/edition.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/environment.h"

namespace signin_test {

namespace {

using namespace std::chrono_literals;

std::filesystem::path tls_dir() {
  const auto dir = platform::get_env("VELTO_TEST_TLS_DIR");
  return dir ? std::filesystem::path(*dir) : std::filesystem::path();
}

// The stand-in's own endpoints, which the tests drive and do not look at.
bool is_control(const nlohmann::json& request) {
  return request.value("path", std::string()).starts_with("/__");
}

}  // namespace

StandIn::~StandIn() {
  if (server_) {
    (void)server_->kill();
    (void)server_->wait();
  }
}

platform::Status StandIn::start() {
  if (tls_dir().empty()) return platform::unexpected(std::string("VELTO_TEST_TLS_DIR is not set"));
  std::filesystem::create_directories(work_.path() / "www");
  platform::Command command;
  command.program = "python3";
  command.args = {std::string(VELTO_SOURCE_DIR) + "/tests/fixtures/standin/server.py",
                  "--cert",
                  (tls_dir() / "server.pem").string(),
                  "--key",
                  (tls_dir() / "server.key").string(),
                  "--docroot",
                  (work_.path() / "www").string(),
                  "--log",
                  (work_.path() / "log.jsonl").string(),
                  "--ready",
                  (work_.path() / "ready").string()};
  command.stdin_mode = platform::Stdio::Discard;
  command.stderr_mode = platform::Stdio::Discard;
  // Port 443 may still be taken by a stand-in that another test run is closing: try again
  // for a while rather than fail at once.
  const auto give_up = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < give_up) {
    auto child = platform::Child::start(command);
    if (!child) return platform::unexpected(child.error().text());
    // It is ready, or it has ended (the port was taken); a busy machine starts it slowly.
    const auto ended = [pid = child->id()] {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      const auto close = text.rfind(')');
      return close == std::string::npos || text.compare(close, 3, ") Z") == 0;
    };
    while (!std::filesystem::exists(work_.path() / "ready") && !ended() &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(50ms);
    }
    // The inner loop has three ways out, so the file is looked at again. Without it the child is
    // killed and collected before the next try.
    if (std::filesystem::exists(work_.path() / "ready")) {
      server_.emplace(std::move(*child));
      return {};
    }
    (void)child->kill();
    (void)child->wait();
    std::this_thread::sleep_for(500ms);
  }
  return platform::unexpected(std::string("the stand-in did not start"));
}

platform::Status StandIn::script(const std::string& path, nlohmann::json answer) const {
  // These two fields overwrite whatever the caller put there; answer is a copy, so the caller's
  // object stays as it was.
  answer["method"] = "POST";
  answer["path"] = path;
  const shared_signin::net::SigninHttpClient client(standin_settings());
  auto reply =
      client.post_json("/__script", answer.dump(), std::nullopt, shared_signin::net::BodyHandling::Read);
  if (!reply) return platform::unexpected(reply.error());
  if (reply->status != 204)
    return platform::unexpected("scripting answered " + std::to_string(reply->status));
  return {};
}

std::vector<nlohmann::json> StandIn::requests() const {
  std::vector<nlohmann::json> found;
  std::ifstream log(work_.path() / "log.jsonl");
  std::string line;
  while (std::getline(log, line)) {
    // Parsing without exceptions turns a half-written last line into a discarded value, which is
    // not an object and is skipped.
    auto entry = nlohmann::json::parse(line, nullptr, false);
    if (entry.is_object() && entry.value("kind", "") == "request" && !is_control(entry)) {
      found.push_back(std::move(entry));
    }
  }
  return found;
}

std::vector<nlohmann::json> StandIn::requests_to(const std::string& path) const {
  std::vector<nlohmann::json> found;
  for (auto& request : requests()) {
    if (request.value("path", "") == path) found.push_back(std::move(request));
  }
  return found;
}

std::optional<std::string> header(const nlohmann::json& request, const std::string& name) {
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  if (!request.contains("headers")) return std::nullopt;
  for (const auto& [key, value] : request["headers"].items()) {
    if (lower(key) == lower(name)) return value.get<std::string>();
  }
  return std::nullopt;
}

shared_signin::net::ClientSettings standin_settings() {
  return shared_signin::net::signin_client_settings(std::string(velto::edition::kWebOrigin));
}

ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::optional<std::string>>& env,
                       platform::Stdio output_mode) {
  platform::Command command;
  command.program = "env";
  for (const auto& [name, value] : env) {
    if (value) {
      command.args.push_back(name + "=" + *value);
    } else {
      // env takes its options before the assignments, so removals go to the front: A set to 1 and
      // B without a value give "env -u B A=1 program".
      command.args.insert(command.args.begin(), {"-u", name});
    }
  }
  command.args.push_back(program.string());
  command.args.insert(command.args.end(), args.begin(), args.end());
  command.stdin_mode = platform::Stdio::Discard;
  command.stdout_mode = output_mode;
  command.stderr_mode = output_mode;
  const auto start = std::chrono::steady_clock::now();
  ProgramRun run;
  auto child = platform::Child::start(command);
  if (!child) {
    // exit_code stays empty when the launch or the wait fails, so a comparison with a number fails
    // and err holds the reason.
    run.err = child.error().text();
    return run;
  }
  auto output = child->wait();
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  if (!output) {
    run.err = output.error().text();
    return run;
  }
  run.exit_code = output->status.code;
  run.out = output->stdout_text;
  run.err = output->stderr_text;
  return run;
}

}  // namespace signin_test
