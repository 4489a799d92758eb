// The ready flag on POSIX: an eventfd, readable while its count is not zero.
#include <sys/eventfd.h>

#include "src/common/ready_signal.hpp"

namespace quenlar {

Result<ReadySignal> ReadySignal::make() {
  UniqueHandle fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!fd) return fail(Error::last_os_error());
  return ReadySignal(std::move(fd));
}

void ReadySignal::raise() { ::eventfd_write(handle_.get(), 1); }

void ReadySignal::lower() {
  eventfd_t drained = 0;
  ::eventfd_read(handle_.get(), &drained);
}

}  // namespace quenlar
