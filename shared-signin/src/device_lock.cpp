#include "device_lock.h"

#include <string>
#include <thread>
#include <utility>

#include "platform/clock.h"
#include "platform/private_folder.h"
#include "platform/process_id.h"

namespace shared_signin {

namespace {

constexpr std::int64_t kStaleLockAgeNs = std::chrono::nanoseconds(kStaleLockAge).count();

// Breaking a stale lock and releasing one both delete a file by its path. They run under an
// advisory lock on the folder and delete only after checking, under it, that the file is still
// the one they judged, so neither removes a lock file that a newer holder has just created.
// The guard is dropped by the kernel when a process dies, so it never goes stale itself.
enum class Removal { Removed, Kept };

template <class StillOurs>
Removal remove_if(const std::filesystem::path& path, StillOurs still_ours) {
  auto guard = platform::FolderLock::acquire(path.parent_path());
  if (!guard) return Removal::Kept;
  const auto info = platform::file_info(path);
  if (!info || !still_ours(*info)) return Removal::Kept;
  return platform::remove_file(path) ? Removal::Removed : Removal::Kept;
}

// A stale lock may be broken. So may anything in the lock's place that no program of this user
// takes the lock with (a link, a FIFO, a folder, another user's file): it was planted while the
// folder was open to others, and its date means nothing.
bool may_break(const platform::FileInfo& info) {
  return !info.own_regular_file || lock_is_stale(info.modified_ns, platform::wall_clock_ns());
}

}  // namespace

bool lock_is_stale(std::int64_t modified_ns, std::int64_t now_ns) {
  // Written as a difference only once it is known not to be negative, so it cannot overflow.
  return now_ns >= modified_ns &&
         static_cast<std::uint64_t>(now_ns) - static_cast<std::uint64_t>(modified_ns) >
             static_cast<std::uint64_t>(kStaleLockAgeNs);
}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)),
      file_(std::move(other.file_)),
      held_(std::exchange(other.held_, false)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    file_ = std::move(other.file_);
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

void DeviceLock::release() {
  if (!held_) return;
  held_ = false;
  // A lock that was broken as stale and retaken belongs to someone else now: leave it.
  (void)remove_if(path_, [&](const platform::FileInfo& info) { return info.identity == file_.identity(); });
}

void release_device_lock(DeviceLock& lock) {
  lock.release();
}

platform::Result<DeviceLock, LockError> lock_device(const std::filesystem::path& dir,
                                                    std::chrono::milliseconds timeout) {
  // The folder may sit in a temporary folder that every local user shares: only one that is
  // this user's own, and that nobody else may write to, can be trusted with the lock.
  if (auto made = platform::create_private_folder(dir); !made) {
    return platform::unexpected(LockError{LockError::Kind::Io, made.error().text()});
  }
  const std::filesystem::path path = dir / kLockFileName;
  const std::string contents = std::to_string(platform::current_process_id()) + "\n";
  const auto start = platform::monotonic_now();
  for (;;) {
    auto created = platform::create_new_file(path, contents);
    if (created) return DeviceLock(path, std::move(*created));
    if (created.error().kind != platform::CreateError::Kind::AlreadyExists) {
      return platform::unexpected(LockError{LockError::Kind::Io, created.error().os.text()});
    }

    if (const auto info = platform::file_info(path); info && may_break(*info)) {
      const auto judged = info->identity;
      const Removal removal = remove_if(
          path, [&](const platform::FileInfo& now) { return now.identity == judged && may_break(now); });
      if (removal == Removal::Removed) continue;
      // The file changed under us (someone else broke it first) or cannot be deleted: treat it
      // as held, so an undeletable one ends in Busy instead of a busy loop.
      if (const auto again = platform::file_info(path); !again || again->identity != judged) continue;
    }

    if (platform::monotonic_now() - start >= timeout) {
      return platform::unexpected(LockError{LockError::Kind::Busy, {}});
    }
    std::this_thread::sleep_for(kLockRetryPause);
  }
}

}  // namespace shared_signin
