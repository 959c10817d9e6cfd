#pragma once

// The begin and chunk arms that both download pipelines share, told apart by their slot in
// managed state, their folder and what a written chunk reports.
//
//   constexpr Pipeline kCatalogue{&managed_slot<TovaniSlot>, kTovaniFolder, nullptr};
//   auto answer = begin_arm(kCatalogue, request);   // {"filename": "Tool.exe", "total": 1234}

#include <memory>
#include <string_view>

#include "platform/result.h"
#include "tovani/download.h"
#include "webshell/app.h"
#include "webshell/invoke.h"

namespace tovani {

// One download pipeline as its commands see it.
struct Pipeline {
  // The pipeline's slot in managed state; null when the set-up step registered none.
  std::shared_ptr<DownloadSlot> (*slot)(webshell::App& app);
  // The folder's name in the temporary folder.
  std::string_view folder;
  // Called after each chunk that was written, with the record's counts; may be null.
  void (*chunk_written)(webshell::App& app, const ChunkProgress& progress);
};

// The slot of type Slot in the application's managed state, or null.
template <class Slot>
[[nodiscard]] std::shared_ptr<DownloadSlot> managed_slot(webshell::App& app) {
  return app.state().get<Slot>();
}

// The pipeline's slot; "download state is not registered" when there is none.
[[nodiscard]] platform::Result<std::shared_ptr<DownloadSlot>> pipeline_slot(
    const Pipeline& pipeline, const webshell::InvokeRequest& request);

// Reads "filename" and the optional "total", then starts the pipeline's download: answers the
// temporary file's path.
[[nodiscard]] webshell::Answer begin_arm(const Pipeline& pipeline, webshell::InvokeRequest& request);

// Reads "data", appends the base64 chunk and reports it: answers the bytes received so far.
[[nodiscard]] webshell::Answer chunk_arm(const Pipeline& pipeline, webshell::InvokeRequest& request);

}  // namespace tovani
