#include "src/main/standard_descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace quenlar {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// The null device on exactly `fd`: open() takes the lowest free number, which
// is a lower closed standard number when there is one.
Result<void> open_null_on(int fd) {
  const int opened = ::open("/dev/null", O_RDWR);
  if (opened < 0) return fail(Error::last_os_error().context("opening /dev/null"));
  if (opened == fd) return {};
  const int placed = ::dup2(opened, fd);
  ::close(opened);
  if (placed < 0) return fail(Error::last_os_error().context("dup2"));
  return {};
}

}  // namespace

StandardDescriptors look_at_standard_descriptors() {
  return {is_open(STDIN_FILENO), is_open(STDOUT_FILENO), is_open(STDERR_FILENO)};
}

Result<void> fill_closed_standard_descriptors(const StandardDescriptors& found) {
  if (!found.input) {
    if (auto opened = open_null_on(STDIN_FILENO); !opened) return opened;
  }
  if (!found.error) {
    if (auto opened = open_null_on(STDERR_FILENO); !opened) return opened;
  }
  return {};
}

Error closed_output_error() {
  return Error("standard output is closed").context("writing VIVO CONNECT");
}

}  // namespace quenlar
