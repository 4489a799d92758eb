#pragma once
// `-v`: a detached session keeps the launching process's standard error (the
// wrapper's terminal, until the SSH login ends) instead of the null device.
//
// The launching process hands its standard error to the session process as
// descriptor kKeptStderrFd, beside the pipes of the relay, so the relay sees
// the session's warnings before the announcement exactly as without -v. Once
// the session has announced, that descriptor becomes its standard error.

#include <optional>

#include "src/common/unique_fd.hpp"

namespace quenlar {

// The first descriptor above the standard ones; the launch closes every
// other descriptor from here on.
inline constexpr int kKeptStderrFd = 3;

// In a session process started with -v: takes descriptor kKeptStderrFd,
// close-on-exec from here on so the shell never inherits it. None when it is
// not open. Called before the process makes any descriptor of its own.
std::optional<UniqueFd> claim_kept_stderr();

// A descriptor that writes where `fd` writes, on an open file description of
// its own that never blocks: a terminal held by flow control or a pipe nobody
// drains then costs a dropped line rather than a stalled session. Terminals
// and pipes are opened anew through /proc; anything else (a file, a socket)
// is returned as it is.
UniqueFd nonblocking_writer(UniqueFd fd);

}  // namespace quenlar
