#pragma once

// One host command call from a page, as the invoke handler receives it, and the one-shot
// responder through which the answer goes back.
//
//   bool handler(webshell::InvokeRequest& request) {
//     if (request.command != "ping") return false;     // not ours: the framework answers it
//     request.responder.resolve(nullptr);
//     return true;
//   }

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/result.h"
#include "webshell/acl.h"

namespace webshell {

class App;
class Window;

using RawBytes = std::vector<std::uint8_t>;
// The page's arguments: a JSON value, or a raw byte body (ArrayBuffer, typed array).
using Payload = std::variant<nlohmann::json, RawBytes>;

// The answer: a JSON result, or the error text the page's promise is rejected with.
using Answer = platform::Result<nlohmann::json>;

// Sends the answer exactly once, from any thread. A responder dropped unanswered rejects the
// call, so a page never waits for an answer that cannot come.
class Responder {
 public:
  using Sink = std::function<void(Answer)>;

  Responder() = default;
  explicit Responder(Sink sink) : sink_(std::move(sink)) {}
  Responder(Responder&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
  Responder& operator=(Responder&& other) noexcept {
    if (this != &other) {
      drop();
      sink_ = std::exchange(other.sink_, nullptr);
    }
    return *this;
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder() { drop(); }

  void respond(Answer answer) {
    if (auto sink = std::exchange(sink_, nullptr)) sink(std::move(answer));
  }
  void resolve(nlohmann::json value) { respond(std::move(value)); }
  void reject(std::string error) { respond(platform::unexpected(std::move(error))); }

  [[nodiscard]] bool answered() const { return sink_ == nullptr; }

 private:
  void drop() {
    if (sink_) respond(platform::unexpected(std::string("the command ended without an answer")));
  }
  Sink sink_;
};

struct InvokeRequest {
  std::string command;
  Payload payload;
  // The calling window (whose one webview made the call).
  std::shared_ptr<Window> window;
  std::shared_ptr<App> app;
  // The permission entries that the check matched.
  std::vector<AclEntry> acl;
  Responder responder;
};

// Returns true when it serves the command (the request is then answered exactly once, now or
// later, and may have been moved from); false leaves the request untouched and the framework
// answers "Command {} not found".
using InvokeHandler = std::function<bool(InvokeRequest& request)>;

}  // namespace webshell
