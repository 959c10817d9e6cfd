#include "main/context.h"

#include <exception>

#include "main/app_config.h"
#include "main/embedded_assets.h"
#include "platform/stack_thread.h"

namespace shell {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

}  // namespace

platform::Result<webshell::Context> build_context() {
  webshell::Context context;
  context.config = app_config();
  context.acl = build_access_control();
  context.assets = webshell::AssetStore(embedded_assets());
  for (const char* key : {"/index.html", "/icon.png", "/vazirmatn.woff2", "/splash.html"}) {
    if (!context.assets.contains(key))
      return platform::unexpected(std::string("missing embedded asset ") + key);
  }
  context.window_icon = window_icon();
  return context;
}

platform::Result<std::shared_ptr<const webshell::Context>, ContextFailure> build_context_on_stack_thread() {
  platform::Result<webshell::Context> built = platform::unexpected(std::string("not built"));
  auto started = platform::run_on_stack_thread(kContextStackBytes, "context-create", [&built] {
    try {
      built = build_context();
    } catch (const std::exception& error) {
      built = platform::unexpected(std::string(error.what()));
    }
  });
  if (!started) return platform::unexpected(ContextFailure{started.error(), {}});
  if (!built) return platform::unexpected(ContextFailure{std::nullopt, built.error()});
  return std::make_shared<const webshell::Context>(std::move(*built));
}

}  // namespace shell
