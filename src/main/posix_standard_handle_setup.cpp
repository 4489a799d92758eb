// The standard descriptors 0 to 2 at start and at the release, on POSIX.
#include <fcntl.h>
#include <unistd.h>

#include "src/detach/posix_kept_stderr.hpp"
#include "src/main/standard_handle_setup.hpp"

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

OpenStandardHandles look_at_standard_handles() {
  return {is_open(STDIN_FILENO), is_open(STDOUT_FILENO), is_open(STDERR_FILENO)};
}

Result<void> fill_closed_standard_handles(const OpenStandardHandles& found) {
  if (!found.input) {
    if (auto opened = open_null_on(STDIN_FILENO); !opened) return opened;
  }
  if (!found.error) {
    if (auto opened = open_null_on(STDERR_FILENO); !opened) return opened;
  }
  return {};
}

Result<void> release_standard_handles(std::optional<UniqueHandle> kept_stderr) {
  UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null) return fail(Error::last_os_error().context("opening /dev/null"));
  const bool keeps_stderr = kept_stderr.has_value();
  if (keeps_stderr) {
    const UniqueFd writer = nonblocking_writer(std::move(*kept_stderr));
    if (::dup2(writer.get(), STDERR_FILENO) < 0) {
      return fail(Error::last_os_error().context("dup2"));
    }
  }
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fd == STDERR_FILENO && keeps_stderr) continue;
    if (null.get() == fd) {
      // open() took a free standard number: keep it there, open across exec.
      ::fcntl(fd, F_SETFD, 0);
      continue;
    }
    if (::dup2(null.get(), fd) < 0) return fail(Error::last_os_error().context("dup2"));
  }
  if (null.get() <= STDERR_FILENO) null.release();
  return {};
}

}  // namespace quenlar
