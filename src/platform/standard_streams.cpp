#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/descriptor.h"

namespace platform {

void attach_missing_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the one just found closed, so the open fills it and the
    // descriptor stays open for good.
    Descriptor null_device(::open("/dev/null", O_RDWR));
    if (null_device.get() == fd) {
      (void)null_device.release();
    } else if (null_device.valid()) {
      ::dup2(null_device.get(), fd);
    }
  }
}

void ignore_broken_pipes() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace platform
