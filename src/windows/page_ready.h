#pragma once

// Set once the panel page reports that it is ready; the splash watcher reads it.

#include <atomic>

namespace windows {

// True once the page's ready signal arrived. Never cleared.
inline std::atomic<bool> PAGE_READY{false};

}  // namespace windows
