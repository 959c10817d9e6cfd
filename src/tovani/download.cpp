#include "tovani/download.h"

#include <memory>
#include <string>
#include <system_error>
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
  return platform::temp_dir() /
         (std::string(folder_name) + "-" + std::to_string(platform::current_user_id()));
}

namespace {

// The folder for the pipeline's files, made ours alone. Anyone may create the usual name in the
// shared temporary folder first, and we can neither remove nor use what they made; then the
// spare folder is used, whose name they cannot know before it exists.
platform::Result<std::filesystem::path> prepare_folder(std::string_view folder_name,
                                                       std::filesystem::path& spare) {
  const std::filesystem::path usual = download_folder(folder_name);
  auto made = platform::create_private_folder(usual);
  if (made) return usual;
  if (!spare.empty() && platform::create_private_folder(spare)) return spare;
  auto fresh = platform::create_unique_private_folder(usual.parent_path(), usual.filename().string() + "-");
  // A parent that cannot be written fails both ways; the first error says more.
  if (!fresh) return platform::unexpected(made.error().text());
  spare = *fresh;
  return spare;
}

}  // namespace

platform::Result<std::string> begin_download(DownloadSlot& slot, std::string_view folder_name,
                                             std::string_view filename, std::optional<std::uint64_t> total) {
  auto name = check_installer_name(filename);
  if (!name) return platform::unexpected(name.error());

  // Under the lock, so that no install can take a record while its file is being emptied, and
  // no file can be emptied once its installer has been started.
  return slot.with_state([&](DownloadSlot::State& state) -> platform::Result<std::string> {
    // The temporary folder is shared by every local user; ours must be closed to them before a
    // file in it is trusted, or a planted link or installer would be written to or run.
    auto folder = prepare_folder(folder_name, state.spare_folder);
    if (!folder) return platform::unexpected(folder.error());
    std::filesystem::path path = *folder / *name;
    // As the system refuses to write to a program that runs.
    if (state.installing.contains(path))
      return platform::unexpected(platform::os_error(static_cast<int>(std::errc::text_file_busy)).text());
    if (auto emptied = platform::create_or_empty_own_file(path); !emptied)
      return platform::unexpected(emptied.error().text());
    std::string answer = path_text(path);
    state.record = Download{.path = std::move(path), .total = total.value_or(0), .received = 0};
    return answer;
  });
}

namespace {

// Base64 characters decoded and written at a time: the buffer stays in the cache, where a
// whole chunk's bytes would not.
constexpr std::size_t kBlockText = 64 * 1024;

enum class AppendFault { text, file };

struct AppendFailure {
  AppendFault fault;
  std::string error;
};

// Decodes the text onto the end of the file a block at a time; the bytes written.
platform::Result<std::uint64_t, AppendFailure> append_decoded(platform::AppendingFile& file,
                                                              std::string_view text) {
  Base64Decoder decoder;
  const auto buffer = std::make_unique_for_overwrite<char[]>(Base64Decoder::room_for(kBlockText));
  std::uint64_t appended = 0;
  for (std::size_t at = 0; at < text.size(); at += kBlockText) {
    auto decoded = decoder.decode(text.substr(at, kBlockText), buffer.get());
    if (!decoded) return platform::unexpected(AppendFailure{AppendFault::text, decoded.error()});
    if (auto written = file.write({buffer.get(), *decoded}); !written)
      return platform::unexpected(AppendFailure{AppendFault::file, written.error().text()});
    appended += *decoded;
  }
  return appended;
}

}  // namespace

platform::Result<ChunkProgress> append_chunk(DownloadSlot& slot, std::string_view data) {
  return slot.with_record([&](std::optional<Download>& record) -> platform::Result<ChunkProgress> {
    // A text that is not base64 is refused as such whatever else is wrong, and adds nothing.
    const auto unless_bad_text = [&](std::string error) -> platform::Result<ChunkProgress> {
      if (!decode_base64(data)) return platform::unexpected(std::string("bad base64"));
      return platform::unexpected(std::move(error));
    };
    if (!record) return unless_bad_text(std::string(kNoDownload));
    auto file = platform::AppendingFile::open(record->path);
    if (!file) return unless_bad_text(file.error().text());
    auto appended = append_decoded(*file, data);
    if (!appended) {
      if (appended.error().fault == AppendFault::file && decode_base64(data))
        return platform::unexpected(std::move(appended.error().error));
      // The blocks before the bad one are taken back. Should that fail, the file is longer than
      // what was received, and the install refuses it as incomplete.
      (void)file->cut_back();
      return platform::unexpected(std::string("bad base64"));
    }
    if (auto closed = file->close(); !closed) return platform::unexpected(closed.error().text());
    record->received += *appended;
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

platform::Result<InstallingDownload> take_for_install(DownloadSlot& slot) {
  return slot.with_state([&](DownloadSlot::State& state) -> platform::Result<InstallingDownload> {
    if (!state.record) return platform::unexpected(std::string(kNoDownload));
    state.installing.insert(state.record->path);
    InstallingDownload taken(slot, std::move(*state.record));
    state.record.reset();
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
