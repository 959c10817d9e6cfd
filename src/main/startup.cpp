#include "main/startup.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "main/context.h"
#include "main/setup.h"
#include "main/url_host.h"
#include "platform/display_language.h"
#include "platform/environment.h"
#include "webshell/builder.h"

#if __has_include("main/dispatcher.h")
#include "main/dispatcher.h"
#define SHELL_HAS_DISPATCHER 1
#endif
#if __has_include("main/signin_cli.h")
#include "main/signin_cli.h"
#define SHELL_HAS_SIGNIN_CLI 1
#endif

namespace shell {
namespace {

[[noreturn]] void fail(const std::string& line, int code) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::exit(code);
}

constexpr int kFatalExitCode = 101;

bool invoke(webshell::InvokeRequest& request) {
#ifdef SHELL_HAS_DISPATCHER
  return invoke_dispatcher(request);
#else
  (void)request;
  return false;
#endif
}

}  // namespace

std::string choose_start_url(const std::vector<std::string>& args) {
  if (args.size() < 2) return std::string(PANEL_URL);
  const std::string& first = args[1];
  const auto panel_host = https_host(PANEL_URL);
  const auto host = https_host(first);
  if (panel_host && host && *host == *panel_host) return first;
  return std::string(PANEL_URL);
}

std::string display_name_for(std::string_view language) {
  return language == "fa" ? "برلیکس" : "Brellix";
}

std::string app_display_name() {
  return display_name_for(platform::display_language());
}

void shell_main(std::vector<std::string> args) {
  auto context = build_context_on_stack_thread();
  if (!context) {
    if (context.error().thread_error) {
      fail("unable to create thread with 8MiB stack: " + context.error().thread_error->text(),
           kFatalExitCode);
    }
    fail("the generated context failed during its creation: " + context.error().message, kFatalExitCode);
  }

  // The application identity (the program class of the windows, from the context's identifier)
  // is given by the engine before its toolkit starts.

#ifdef SHELL_HAS_SIGNIN_CLI
  run_signin_cli(args);
#endif

  for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
    if (!platform::get_env(name)) platform::set_env(name, "1");
  }

  std::string start_url = choose_start_url(args);
  StartupInfo info{app_display_name(), std::move(start_url)};

  auto code = webshell::Builder()
                  .invoke_handler([](webshell::InvokeRequest& request) { return invoke(request); })
                  .setup([info = std::move(info)](webshell::AppHandle app) {
                    return setup_app(std::move(app), info);
                  })
                  .run(std::move(*context));
  if (!code) fail("error while running velto desktop shell: " + code.error(), kFatalExitCode);
  std::exit(*code);
}

}  // namespace shell
