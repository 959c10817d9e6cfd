#pragma once

// Downloads that a page hands over piece by piece: one record per pipeline, kept in a slot of
// managed state, and the begin, chunk and cancel steps that fill and empty it.
//
//   auto path = tovani::begin_download(*slot, tovani::kTovaniFolder, "Setup.exe", std::nullopt);
//   auto progress = tovani::append_chunk(*slot, base64_text);

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/result.h"

namespace tovani {

inline constexpr std::string_view kStatePoisoned = "state poisoned";
inline constexpr std::string_view kNoDownload = "no download in progress";
inline constexpr std::string_view kIncompleteDownload = "incomplete download";

// The folders' names; in the temporary folder each gets the user's id appended.
inline constexpr std::string_view kUpdateFolder = "velto-update";
inline constexpr std::string_view kTovaniFolder = "velto-tovani";

// One download in progress. The record names its file but does not own it: dropping or
// replacing a record leaves the file on disk.
struct Download {
  std::filesystem::path path;
  // The size the page announced; 0 when it announced none.
  std::uint64_t total = 0;
  // Bytes whose write succeeded.
  std::uint64_t received = 0;
};

// A lock around at most one download. An operation that throws while it holds the lock
// poisons the slot: the record may be half-changed, so every later operation is refused with
// "state poisoned" instead of trusting it.
class DownloadSlot {
 public:
  // What the lock guards.
  struct State {
    std::optional<Download> record;
    // Files taken out of the slot whose installer still runs: no begin may empty them.
    std::set<std::filesystem::path> installing;
    // Where the files go when another user holds the pipeline's folder name; empty until needed.
    std::filesystem::path spare_folder;
  };

  DownloadSlot() = default;
  DownloadSlot(const DownloadSlot&) = delete;
  DownloadSlot& operator=(const DownloadSlot&) = delete;

  // Runs the operation on the state under the lock and gives what it returns (a Result);
  // "state poisoned" without running it when the slot is poisoned. An exception from the
  // operation poisons the slot and goes on to the caller.
  template <class F, class R = std::invoke_result_t<F&, State&>>
  [[nodiscard]] R with_state(F operation) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return platform::unexpected(std::string(kStatePoisoned));
    try {
      return operation(state_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  // As with_state, on the record alone.
  template <class F, class R = std::invoke_result_t<F&, std::optional<Download>&>>
  [[nodiscard]] R with_record(F operation) {
    return with_state([&](State& state) -> R { return operation(state.record); });
  }

  // Forgets that the file's installer runs. Also on a poisoned slot: the mark is no part of the
  // record, and a file left marked could never be downloaded again.
  void end_install(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    state_.installing.erase(path);
  }

  [[nodiscard]] bool poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  State state_;
};

// The self-update pipeline's slot and the catalogue's: two types so that managed state, looked
// up by type, holds one of each.
class UpdateSlot final : public DownloadSlot {};
class TovaniSlot final : public DownloadSlot {};

// The pipeline's usual folder: "{name}-{user id}" in the temporary folder, a name that no other
// user's shell uses.
[[nodiscard]] std::filesystem::path download_folder(std::string_view folder_name);

// Sanitises the name, creates (or empties) the file in the pipeline's folder and puts a new
// record in the slot, replacing any earlier one without deleting its file. Gives the file's
// path as text. The folder is made for this user alone; when another user holds its name (a
// link or a folder of theirs), the slot's spare folder, of a name nobody can guess, is used
// instead. A link or another user's file in the file's place fails with the system error, and
// so does a file whose installer still runs ("Text file busy"). All of it happens under the
// slot's lock, so a refused begin has changed no file.
[[nodiscard]] platform::Result<std::string> begin_download(DownloadSlot& slot, std::string_view folder_name,
                                                           std::string_view filename,
                                                           std::optional<std::uint64_t> total);

// The record's counts after a chunk.
struct ChunkProgress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
};

// Decodes the base64 chunk and appends it to the record's file, which must still exist (a link
// in its place is refused). Decoding comes first, so a bad chunk leaves the slot alone.
[[nodiscard]] platform::Result<ChunkProgress> append_chunk(DownloadSlot& slot, std::string_view data);

// Empties the slot and deletes the file of the record it held, if any; a failure to delete is
// ignored.
[[nodiscard]] platform::Status cancel_download(DownloadSlot& slot);

// A download taken out of the slot to be installed. While it lives its file counts as running,
// so no begin empties it under the installer.
class InstallingDownload {
 public:
  InstallingDownload(InstallingDownload&& other) noexcept
      : slot_(std::exchange(other.slot_, nullptr)), download_(std::move(other.download_)) {}
  InstallingDownload& operator=(InstallingDownload&&) = delete;
  InstallingDownload(const InstallingDownload&) = delete;
  InstallingDownload& operator=(const InstallingDownload&) = delete;
  ~InstallingDownload() {
    if (slot_ != nullptr) slot_->end_install(download_.path);
  }

  [[nodiscard]] const Download& download() const { return download_; }

 private:
  friend platform::Result<InstallingDownload> take_for_install(DownloadSlot& slot);
  InstallingDownload(DownloadSlot& slot, Download download) : slot_(&slot), download_(std::move(download)) {}

  DownloadSlot* slot_;
  Download download_;
};

// Takes the record out of the slot, leaving it empty ("no download in progress" when it is),
// and marks its file as running in the same step, so no begin can come in between.
[[nodiscard]] platform::Result<InstallingDownload> take_for_install(DownloadSlot& slot);

// A copy of the record, left in the slot; "no download in progress" when empty.
[[nodiscard]] platform::Result<Download> copy_download(DownloadSlot& slot);

// Whether an announced total must match as well.
enum class CheckTotal { no, yes };

// Succeeds when the file is a regular file (not a link), is not empty and is exactly
// `received` bytes long, and, with CheckTotal::yes, `total` is 0 or equal to `received`;
// "incomplete download" otherwise.
[[nodiscard]] platform::Status check_complete(const Download& download, CheckTotal check_total);

}  // namespace tovani
