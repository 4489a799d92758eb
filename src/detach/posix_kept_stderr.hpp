#pragma once
// How -v's kept standard error travels on POSIX: as descriptor kKeptStderrFd
// of the session process, and as a writer of its own once it is standard
// error.

#include "src/common/unique_fd.hpp"

namespace quenlar {

// The first descriptor above the standard ones; the launch closes every
// other descriptor from here on.
inline constexpr int kKeptStderrFd = 3;

// A descriptor that writes where `fd` writes, on an open file description of
// its own that never blocks: a terminal held by flow control or a pipe nobody
// drains then costs a dropped line rather than a stalled session. Terminals
// and pipes are opened anew through /proc; anything else (a file, a socket)
// is returned as it is.
UniqueFd nonblocking_writer(UniqueFd fd);

}  // namespace quenlar
