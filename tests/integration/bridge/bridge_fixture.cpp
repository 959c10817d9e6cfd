#include "bridge_fixture.h"

#include <velto/edition.h>

#include <thread>

namespace bridge_test {

// call() turns a refusal into a value, so a page can report it like any other answer; undefined
// becomes null because JSON would drop the member.
std::string page_prelude() {
  return R"js(
const report = (fact) => fetch("/__report", { method: "POST", body: JSON.stringify(fact) });
const call = (cmd, args) => window.__VELTO_SHELL__.core.invoke(cmd, args).then(
  (value) => ({ ok: true, value: value === undefined ? null : value }),
  (error) => ({ ok: false, error: String(error) }));
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const loaded = () => new Promise((done) => {
  if (document.readyState === "complete") done(); else addEventListener("load", () => done(), { once: true });
});
)js";
}

std::string page(std::string_view script, std::string_view head, std::string_view body) {
  return "<!doctype html><html><head><meta charset=utf-8>" + std::string(head) + "<script>" + page_prelude() +
         "(async () => {\n" + std::string(script) +
         "\n})().catch((error) => report({ page: 'error', error: String(error) }));</script></head><body>" +
         std::string(body) + "</body></html>";
}

std::string panel_host() {
  return harness::panel_host();
}

std::string platform_domain() {
  return std::string(velto::edition::kPlatformDomain);
}

Scene::Scene() {
  standin = std::make_unique<harness::StandIn>(harness::StandIn::Options{
      .docroot = root.path() / "www",
      .hooks = {harness::source_dir() / "tests/integration/bridge/download_hook.py"}});
}

void Scene::serve(const std::string& host, const std::string& relative_path, std::string_view content) const {
  standin->put_file(host, relative_path, content);
}

void Scene::start_standin() {
  platform::Status started;
  // 150 tries with 2 seconds between them give the port about five minutes to come free.
  for (int attempt = 0; attempt < 150; ++attempt) {
    started = standin->start();
    if (started) return;
    // Port 443 may still be held by a stand-in that another test is shutting down.
    std::this_thread::sleep_for(2s);
  }
  FAIL() << started.error();
}

void Scene::start_shell(std::vector<std::string> args) {
  shell = std::make_unique<harness::ShellProcess>(
      harness::ShellProcess::Options{.args = std::move(args),
                                     .env = {{"VELTO_SHARED_SIGNIN", "0"}, {"TMPDIR", tmp.path().string()}},
                                     .path_prefix = bin.path()});
  auto launched = shell->start();
  ASSERT_TRUE(launched) << launched.error();
}

std::optional<json> Scene::report_of(const std::string& name, std::chrono::milliseconds timeout) {
  return standin->wait_for_report(
      [&](const json& fact) {
        // A page whose script threw also ends the wait, so callers check the name before they use
        // the rest.
        const auto page_name = fact.value("page", "");
        return page_name == name || page_name == "error";
      },
      timeout);
}

std::vector<json> Scene::reports_of(const std::string& name) const {
  std::vector<json> out;
  for (auto& fact : standin->reports()) {
    if (fact.value("page", "") == name) out.push_back(std::move(fact));
  }
  return out;
}

}  // namespace bridge_test
