#include "src/detach/run_detached.hpp"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "src/common/fd_io.hpp"
#include "src/detach/relay.hpp"

extern char** environ;

namespace quenlar {
namespace {

// The running executable itself: it stays valid even when the file was
// replaced or removed after this process started.
constexpr const char* kOwnExecutable = "/proc/self/exe";

Result<std::string> own_executable_path() {
  std::string path(PATH_MAX, '\0');
  const ssize_t length = ::readlink(kOwnExecutable, path.data(), path.size());
  if (length < 0) return fail(Error::last_os_error());
  path.resize(static_cast<std::size_t>(length));
  return path;
}

}  // namespace

void run_detached(int argc, const char* const* argv) {
  int status = 1;
  if (const auto path = own_executable_path(); !path) {
    (void)write_all(STDERR_FILENO,
                    format_short_report(Error(path.error())
                                            .context("cannot find quenlar's own executable")));
  } else {
    const std::vector<std::string> arguments(argv, argv + argc);
    const auto launcher = make_posix_launcher();
    status = launch_and_relay(
        *launcher,
        [&] { return detached_child_command(kOwnExecutable, arguments, environ); }, *path, {});
  }
  // The reader threads may still wait on their pipes: end at once.
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace quenlar
