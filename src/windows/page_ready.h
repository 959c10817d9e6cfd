#pragma once

// Whether the panel page has reported that it is ready; the splash watcher reads it. One flag
// for each application, kept in its managed state.

#include <atomic>

namespace windows {

// Set once the page's ready signal arrived. Never cleared.
struct PageReady {
  std::atomic<bool> ready{false};
};

}  // namespace windows
