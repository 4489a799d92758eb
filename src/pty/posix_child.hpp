#pragma once
// The POSIX pieces of starting a shell: a pseudo terminal pair and a child
// process that runs a program with the terminal's slave side as its
// controlling terminal.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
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
  std::string program;                     // the file to execute
  std::vector<std::string> argv;           // argv[0] included
  std::vector<std::string> envp;           // "NAME=VALUE" entries
  std::optional<std::string> directory;    // where the child starts
};

// Forks a child that starts a session of its own with `slave` as controlling
// terminal and standard input, output and error, closes every other
// descriptor, clears its signal mask, resets every signal disposition,
// changes to the start directory and executes the plan. Returns once the
// program runs; when it cannot be started, the child has already been reaped
// and the error is the reason.
Result<pid_t> start_child(const ChildPlan& plan, int slave);

}  // namespace quenlar
