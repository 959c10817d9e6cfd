#include "tovani/commands.h"

#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "tovani/download.h"
#include "tovani/download_arms.h"
#include "tovani/install.h"
#include "tovani/installed_apps.h"
#include "tovani/launch.h"
#include "webshell/app.h"
#include "webshell/invoke_args.h"

namespace tovani {

namespace {

using webshell::Answer;
using webshell::InvokeRequest;

Answer error(std::string text) {
  return platform::unexpected(std::move(text));
}

// The catalogue pipeline; the set-up step registers its slot before any window exists.
constexpr Pipeline kCatalogue{&managed_slot<TovaniSlot>, kTovaniFolder, nullptr};

}  // namespace

Answer velto_tovani_begin(InvokeRequest& request) {
  return begin_arm(kCatalogue, request);
}

Answer velto_tovani_chunk(InvokeRequest& request) {
  return chunk_arm(kCatalogue, request);
}

Answer velto_tovani_cancel(InvokeRequest& request) {
  auto slot = pipeline_slot(kCatalogue, request);
  if (!slot) return error(slot.error());
  if (auto cancelled = cancel_download(**slot); !cancelled) return error(cancelled.error());
  return nullptr;
}

Answer velto_tovani_install(InvokeRequest& request) {
  auto kind = webshell::args::optional_string(request, "kind");
  if (!kind) return error(kind.error());
  auto slot = pipeline_slot(kCatalogue, request);
  if (!slot) return error(slot.error());

  // The record leaves the slot before anything is checked, so the slot is empty afterwards
  // whatever happens and the page may start the next download at once. Until the installer is
  // done with the file, a begin of the same name is refused rather than empty it.
  auto taken = take_for_install(**slot);
  if (!taken) return error(taken.error());
  const Download& download = taken->download();
  if (auto complete = check_complete(download, CheckTotal::yes); !complete) {
    (void)platform::remove_file(download.path);
    return error(complete.error());
  }

  auto installed = request.app->runtime()
                       .spawn_blocking([path = download.path, kind = kind->value_or("")] {
                         return run_installer(path, kind);
                       })
                       .get();
  if (!installed) return error(installed.error());
  if (!*installed) return error(installed->error());
  return (*installed)->to_json();
}

Answer velto_tovani_installed(InvokeRequest& request) {
  auto list = request.app->runtime().spawn_blocking([] { return list_installed_apps(); }).get();
  if (!list) return error(list.error());
  return std::move(*list);
}

Answer velto_tovani_launch(InvokeRequest& request) {
  auto path = webshell::args::string(request, "path");
  if (!path) return error(path.error());

  auto program = program_to_launch(*path);
  if (!program) return error(program.error());
  if (auto started = platform::start_detached(launch_command(*program)); !started) {
    return error(started.error().text());
  }
  return nullptr;
}

}  // namespace tovani
