#include "tovani/download.h"

#include <utility>

#include "platform/file_append.h"
#include "platform/files.h"
#include "platform/private_folder.h"
#include "platform/temp_dir.h"
#include "tovani/base64.h"
#include "tovani/installer_name.h"
#include "tovani/text.h"

namespace tovani {

namespace {

platform::Result<Download> no_download() {
  return platform::unexpected(std::string(kNoDownload));
}

}  // namespace

std::filesystem::path download_folder(std::string_view folder_name) {
  return platform::temp_dir() / std::filesystem::path(std::string(folder_name));
}

platform::Result<std::string> begin_download(DownloadSlot& slot, std::string_view folder_name,
                                             std::string_view filename, std::optional<std::uint64_t> total) {
  auto name = check_installer_name(filename);
  if (!name) return platform::unexpected(name.error());

  // The temporary folder is shared by every local user; ours must be closed to them before a
  // file in it is trusted, or a planted link or installer would be written to or run.
  const std::filesystem::path folder = download_folder(folder_name);
  if (auto made = platform::create_private_folder(folder); !made)
    return platform::unexpected(made.error().text());
  std::filesystem::path path = folder / *name;
  if (auto emptied = platform::create_or_empty_own_file(path); !emptied) {
    return platform::unexpected(emptied.error().text());
  }

  std::string answer = path_text(path);
  auto stored = slot.with_record([&](std::optional<Download>& record) -> platform::Status {
    record = Download{.path = std::move(path), .total = total.value_or(0), .received = 0};
    return {};
  });
  if (!stored) return platform::unexpected(stored.error());
  return answer;
}

platform::Result<ChunkProgress> append_chunk(DownloadSlot& slot, std::string_view data) {
  auto bytes = decode_base64(data);
  if (!bytes) return platform::unexpected(bytes.error());

  return slot.with_record([&](std::optional<Download>& record) -> platform::Result<ChunkProgress> {
    if (!record) return platform::unexpected(std::string(kNoDownload));
    if (auto appended = platform::append_to_existing_file(record->path, *bytes); !appended) {
      return platform::unexpected(appended.error().text());
    }
    record->received += bytes->size();
    return ChunkProgress{.received = record->received, .total = record->total};
  });
}

platform::Status cancel_download(DownloadSlot& slot) {
  auto taken =
      slot.with_record([](std::optional<Download>& record) -> platform::Result<std::optional<Download>> {
        return std::exchange(record, std::nullopt);
      });
  if (!taken) return platform::unexpected(taken.error());
  if (*taken) (void)platform::remove_file((*taken)->path);
  return {};
}

platform::Result<Download> take_download(DownloadSlot& slot) {
  return slot.with_record([](std::optional<Download>& record) -> platform::Result<Download> {
    if (!record) return no_download();
    Download taken = std::move(*record);
    record.reset();
    return taken;
  });
}

platform::Result<Download> copy_download(DownloadSlot& slot) {
  return slot.with_record([](std::optional<Download>& record) -> platform::Result<Download> {
    if (!record) return no_download();
    return *record;
  });
}

platform::Status check_complete(const Download& download, CheckTotal check_total) {
  // A link in the file's place is no download of ours, whatever it points at.
  const auto length = platform::regular_file_size(download.path);
  const bool complete =
      length && *length != 0 && *length == download.received &&
      (check_total == CheckTotal::no || download.total == 0 || download.total == download.received);
  if (!complete) return platform::unexpected(std::string(kIncompleteDownload));
  return {};
}

}  // namespace tovani
