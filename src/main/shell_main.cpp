// The start routine, apart from the rest of start-up because it alone needs the engine.

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "main/context.h"
#include "main/dispatcher.h"
#include "main/setup.h"
#include "main/startup.h"
#include "platform/environment.h"
#include "platform/standard_streams.h"
#include "signin/signin_cli.h"
#include "webshell/builder.h"

namespace shell {
namespace {

constexpr int kFatalExitCode = 101;

// Ends the process at once: the shell has no exit handler, and threads of its own may still run.
[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

[[noreturn]] void fail(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  end_process(kFatalExitCode);
}

}  // namespace

void shell_main(std::vector<std::string> args) {
  auto context = build_context_on_stack_thread();
  if (!context) {
    if (context.error().thread_error) {
      fail("unable to create thread with 8MiB stack: " + context.error().thread_error->text());
    }
    fail("the generated context failed during its creation: " + context.error().message);
  }

  // The application identity (the program class of the windows) comes from the context's
  // identifier; the engine sets it before its toolkit starts.

  // A flag's line to a reader that has gone must not kill the process before its exit code; the
  // flag path starts no child that could inherit this.
  if (signin::find_signin_flag(args)) platform::ignore_broken_pipes();
  signin::run_signin_cli(args);

  for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
    if (!platform::get_env(name)) platform::set_env(name, "1");
  }

  std::string start_url = choose_start_url(args);
  StartupInfo info{app_display_name(), std::move(start_url)};

  auto code = webshell::Builder()
                  .invoke_handler(invoke_dispatcher)
                  .setup([info = std::move(info)](webshell::AppHandle app) {
                    return setup_app(std::move(app), info);
                  })
                  .run(std::move(*context));
  if (!code) fail("error while running velto desktop shell: " + code.error());
  end_process(*code);
}

}  // namespace shell
