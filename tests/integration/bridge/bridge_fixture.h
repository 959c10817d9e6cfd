#pragma once

// A stand-in of the platform and the real shell, for tests of the bridge script: pages are put
// in the stand-in's document folders, the shell opens one of them, and the pages post what they
// saw to /__report.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "shell_harness.h"

namespace bridge_test {

using namespace std::chrono_literals;
using nlohmann::json;

// Page-side helpers every test page gets: report(fact) posts to the page's own host;
// call(cmd, args) settles to {ok, value} or {ok: false, error}.
[[nodiscard]] std::string page_prelude();

// A whole page: `head` (meta elements and the like), then a script that runs `script` inside an
// async function, then `body`.
[[nodiscard]] std::string page(std::string_view script, std::string_view head = "",
                               std::string_view body = "");

// The edition's panel host and platform domain.
[[nodiscard]] std::string panel_host();
[[nodiscard]] std::string platform_domain();

// The stand-in, its stand-in programs and the shell of one test (or of one test suite).
class Scene {
 public:
  Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Serves `content` at https://<host>/<relative_path>.
  void serve(const std::string& host, const std::string& relative_path, std::string_view content) const;

  // Starts the stand-in, trying again while another test still holds port 443.
  void start_standin();

  // Starts the shell with `args`, the stand-in programs of `bin` first on PATH.
  void start_shell(std::vector<std::string> args = {});

  // The first report whose "page" is `name`.
  [[nodiscard]] std::optional<json> report_of(const std::string& name,
                                              std::chrono::milliseconds timeout = 90s);

  // Every report whose "page" is `name`, so far.
  [[nodiscard]] std::vector<json> reports_of(const std::string& name) const;

  test_support::ScratchFolder root, bin, tmp;
  // No installer language: the registry query fails.
  harness::StandInProgram reg{bin.path(), "reg", {.exit_code = 1}};
  std::unique_ptr<harness::StandIn> standin;
  std::unique_ptr<harness::ShellProcess> shell;
};

class BridgeTest : public testing::Test, public Scene {
 protected:
  void SetUp() override { ASSERT_FALSE(harness::tls_dir().empty()) << "run under tests/env/session"; }
};

}  // namespace bridge_test
