#pragma once
// The POSIX side of starting a shell: a pseudo terminal pair and a child
// process that runs a program with the terminal's slave side as its
// controlling terminal.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/common/error.hpp"
#include "src/common/unique_fd.hpp"

namespace quenlar {

struct PtyPair {
  UniqueFd master;  // close-on-exec
  UniqueFd slave;   // close-on-exec, opened without becoming our controlling terminal
};

// A new pseudo terminal of the given size, UTF-8 input on, the output
// processing (OPOST, ONLCR) left as the system sets it.
Result<PtyPair> open_pty_pair(std::uint16_t cols, std::uint16_t rows);

struct ChildPlan {
  std::string program;                   // the file to execute
  std::vector<std::string> argv;         // argv[0] included
  std::vector<std::string> envp;         // "NAME=VALUE" entries
  std::optional<std::string> directory;  // where the child starts
};

// A running child, held through a pidfd so that signals never reach another
// process that later gets its pid. Until it is disarmed, dropping it kills
// and reaps the child: a start that fails after the child exists leaves no
// process behind.
class ChildProcess {
 public:
  // Forks a child that starts a session of its own with `slave` as
  // controlling terminal and standard input, output and error, closes every
  // other descriptor, clears its signal mask, resets every signal
  // disposition, changes to the start directory and executes the plan.
  // Returns once the program runs; when it cannot be started, the child has
  // already been reaped and the error is the reason.
  static Result<ChildProcess> start(const ChildPlan& plan, int slave);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // Readable (POLLIN) once the child has exited.
  int pidfd() const { return pidfd_.get(); }
  // SIGKILL; nothing once the child is gone.
  void kill() const;
  // Reaps the exited child; WNOHANG in `options` makes it not wait.
  void reap(int options = 0) const;
  // From now on someone else reaps the child; dropping it does nothing.
  void disarm() { armed_ = false; }

 private:
  ChildProcess(pid_t pid, UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}

  pid_t pid_ = -1;
  UniqueFd pidfd_;
  bool armed_ = true;
};

}  // namespace quenlar
