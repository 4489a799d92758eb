#pragma once
// Starting the session process detached. The platform's part sits behind the
// ProcessLauncher interface, one implementation per platform: on Windows a
// start that asks to leave the caller's job may be refused, and a job may
// still hold the process; on POSIX nothing refuses a start and no job holds
// the process.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/common/error.hpp"
#include "src/common/native_handle.hpp"
#include "src/common/unique_handle.hpp"

namespace quenlar {

inline constexpr std::string_view kDetachedChildVariable = "QUENLAR_DETACHED_CHILD";

struct DetachedCommand {
  std::string program;                   // what to execute
  std::vector<std::string> arguments;    // argv, argv[0] included
  std::vector<std::string> environment;  // "NAME=VALUE" entries
  // -v: the caller's standard error goes along (see kept_stderr.hpp).
  bool pass_stderr = false;
};

// The own executable with the launching process's arguments, unchanged, and
// its environment with QUENLAR_DETACHED_CHILD set to "1".
DetachedCommand detached_child_command(std::string program, std::vector<std::string> arguments,
                                       const std::vector<std::string>& environment);

struct StartedProcess {
  ProcessId pid = 0;
  UniqueHandle stdout_pipe;  // read ends; the write ends are closed here
  UniqueHandle stderr_pipe;
};

struct StartFailure {
  bool refused = false;  // the system forbade leaving the caller's job
  Error error;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;

  // Starts the command in a session of its own, with standard input from the
  // null device, standard output and error on new pipes and no other handle
  // but the caller's standard error when the command passes it. `breakaway`
  // asks to leave the caller's job as well; a refusal of that is a failure
  // with `refused` set.
  virtual std::expected<StartedProcess, StartFailure> start(const DetachedCommand& command,
                                                            bool breakaway) = 0;
  // Whether a job still holds the process; none when that cannot be told.
  virtual std::optional<bool> in_job(ProcessId pid) = 0;
  // Kills the process and waits for it; both results are ignored.
  virtual void terminate(ProcessId pid) = 0;
  // Waits for the process to end: its exit status, or on POSIX 128 + the
  // signal number when a signal ended it.
  virtual Result<int> wait_exit_code(ProcessId pid) = 0;
};

// The platform's launcher.
std::unique_ptr<ProcessLauncher> make_process_launcher();

}  // namespace quenlar
