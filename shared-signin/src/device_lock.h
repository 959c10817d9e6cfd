#pragma once

// "device.lock": a lock between the processes of the platform's desktop programs that
// serialises every change of the shared record and the sign-out marker. The file's existence is
// the lock; its content is the holder's process id; a file older than 20 s is stale.

#include <chrono>
#include <filesystem>
#include <string>
#include <variant>

#include "platform/files.h"
#include "platform/result.h"

namespace shared_signin {

inline constexpr std::string_view kLockFileName = "device.lock";
// A lock file older than this may be deleted by any contender.
inline constexpr std::chrono::seconds kStaleLockAge{20};
// The pause between two tries while the lock is held by someone else.
inline constexpr std::chrono::milliseconds kLockRetryPause{40};

struct LockError {
  enum class Kind { Io, Busy };
  Kind kind = Kind::Busy;
  // The system's message, for Io.
  std::string message;
};

// The guard of a taken lock; releasing it (also on destruction) deletes the lock file, but only
// while the file at the path is still the one this guard created. The guard keeps that file
// open, so no later lock file can take over its identity.
class DeviceLock {
 public:
  DeviceLock(std::filesystem::path path, platform::NewFile file)
      : path_(std::move(path)), file_(std::move(file)), held_(true) {}
  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&& other) noexcept;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock() { release(); }

  // The lock file's full path.
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // True until the guard is released.
  [[nodiscard]] bool held() const { return held_; }

  // Deletes the lock file once; later calls do nothing.
  void release();

 private:
  std::filesystem::path path_;
  platform::NewFile file_;
  bool held_ = false;
};

// Takes dir/"device.lock", creating dir as needed; waits up to timeout for a live holder. The
// folder must be this user's own and not a link (Io otherwise); one of ours that others may
// write to is closed to them first. Anything in the lock's place that is not this user's own
// regular file is removed as planted.
[[nodiscard]] platform::Result<DeviceLock, LockError> lock_device(const std::filesystem::path& dir,
                                                                  std::chrono::milliseconds timeout);

// True when a lock file last written at modified_ns is stale at now_ns: more than 20 s old, and
// not dated in the future.
[[nodiscard]] bool lock_is_stale(std::int64_t modified_ns, std::int64_t now_ns);

// Releases the guard (the same as letting it go out of scope).
void release_device_lock(DeviceLock& lock);

}  // namespace shared_signin
