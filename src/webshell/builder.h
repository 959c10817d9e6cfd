#pragma once

// Builds the application on the browser engine and runs its event loop.
//
//   auto code = webshell::Builder()
//                   .invoke_handler(dispatch)
//                   .setup([info](webshell::AppHandle app) { return setup_app(app, info); })
//                   .run(context);
//   if (!code) fail(code.error());

#include <memory>

#include "platform/result.h"
#include "webshell/app.h"
#include "webshell/context.h"
#include "webshell/invoke.h"

namespace webshell {

class Builder {
 public:
  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupHook hook);

  // Runs the event loop to its end: the loop's exit code, or why the application could not be
  // built (the engine could not start, or the set-up step failed).
  [[nodiscard]] platform::Result<int> run(std::shared_ptr<const Context> context);

 private:
  InvokeHandler handler_;
  SetupHook setup_;
};

}  // namespace webshell
