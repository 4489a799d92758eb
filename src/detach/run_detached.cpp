#include "src/detach/run_detached.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/common/handle_io.hpp"
#include "src/common/process_environment.hpp"
#include "src/common/standard_handles.hpp"
#include "src/detach/launcher.hpp"
#include "src/detach/own_executable.hpp"
#include "src/detach/relay.hpp"

namespace quenlar {

void run_detached(const std::vector<std::string>& arguments, bool keep_stderr) {
  int status = 1;
  if (const auto path = own_executable_path(); !path) {
    (void)write_all(standard_error(),
                    format_short_report(Error(path.error())
                                            .context("cannot find quenlar's own executable")));
  } else {
    const auto launcher = make_process_launcher();
    // The file is looked at anew right before each start (see
    // session_program), and so is the environment.
    const auto command = [&] {
      auto started = detached_child_command(session_program(*path), arguments,
                                            process_environment_entries());
      started.pass_stderr = keep_stderr;
      return started;
    };
    status = launch_and_relay(*launcher, command, *path, {});
  }
  // The reader threads may still wait on their pipes: end at once.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace quenlar
