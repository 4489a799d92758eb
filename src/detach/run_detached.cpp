#include "src/detach/run_detached.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "src/common/fd_io.hpp"
#include "src/detach/own_executable.hpp"
#include "src/detach/relay.hpp"

extern char** environ;

namespace quenlar {

void run_detached(const std::vector<std::string>& arguments, bool keep_stderr) {
  int status = 1;
  if (const auto path = resolve_link(kOwnExecutableLink); !path) {
    (void)write_all(STDERR_FILENO,
                    format_short_report(Error(path.error())
                                            .context("cannot find quenlar's own executable")));
  } else {
    const auto launcher = make_posix_launcher();
    // The file is looked at anew right before each start: the resolved path
    // while it is still this binary, so the session process carries its
    // real name; the link otherwise.
    const auto command = [&] {
      auto started = detached_child_command(program_to_start(*path, kOwnExecutableLink),
                                            arguments, environ);
      started.pass_stderr = keep_stderr;
      return started;
    };
    status = launch_and_relay(*launcher, command, *path, {});
  }
  // The reader threads may still wait on their pipes: end at once.
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace quenlar
