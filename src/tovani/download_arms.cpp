#include "tovani/download_arms.h"

#include <string>

#include "webshell/invoke_args.h"

namespace tovani {
platform::Result<std::shared_ptr<DownloadSlot>> pipeline_slot(const Pipeline& pipeline,
                                                              const webshell::InvokeRequest& request) {
  auto slot = pipeline.slot(*request.app);
  if (!slot) return platform::unexpected(std::string("download state is not registered"));
  return slot;
}

webshell::Answer begin_arm(const Pipeline& pipeline, webshell::InvokeRequest& request) {
  auto filename = webshell::args::string(request, "filename");
  if (!filename) return platform::unexpected(filename.error());
  auto total = webshell::args::optional_size(request, "total");
  if (!total) return platform::unexpected(total.error());
  auto slot = pipeline_slot(pipeline, request);
  if (!slot) return platform::unexpected(slot.error());

  auto path = begin_download(**slot, pipeline.folder, *filename, *total);
  if (!path) return platform::unexpected(path.error());
  return *path;
}

webshell::Answer chunk_arm(const Pipeline& pipeline, webshell::InvokeRequest& request) {
  auto data = webshell::args::text(request, "data");
  if (!data) return platform::unexpected(data.error());
  auto slot = pipeline_slot(pipeline, request);
  if (!slot) return platform::unexpected(slot.error());

  auto progress = append_chunk(**slot, *data);
  if (!progress) return platform::unexpected(progress.error());
  if (pipeline.chunk_written != nullptr) pipeline.chunk_written(*request.app, *progress);
  return progress->received;
}

}  // namespace tovani
