#pragma once
// Writing the announcement, and the signals around it. Until the line is
// out nobody can reach the session, and the write may wait for ever on a
// pipe nobody reads: SIGINT and SIGTERM then end the process at once with
// status 1. Once it is out they wait for the session's own watcher.

#include <string_view>

#include "src/common/error.hpp"

namespace quenlar {

// Exit status of a run that SIGINT or SIGTERM ended before it announced.
inline constexpr int kStartUpSignalStatus = 1;

// For the start-up before the announcement: SIGINT and SIGTERM end the
// process at once with status 1; SIGUSR1 is blocked and SIGHUP ignored, as
// for the session.
void end_start_up_on_signals();

// Writes the line with SIGINT, SIGTERM and SIGUSR1 blocked. Only while the
// write waits for room are SIGINT and SIGTERM let through, in the same step
// as the wait (ppoll), so one that comes then ends the start-up and one that
// comes once the line is out stays for the session. Every failure is an
// error, EBADF included; after one the signals are let through again.
Result<void> write_announcement(int fd, std::string_view line);

// After the announcement: SIGINT, SIGTERM and SIGUSR1 blocked on the calling
// thread (and so on every thread it starts later), SIGHUP ignored, and SIGINT
// and SIGTERM given their default action back. A blocked signal with that
// action stays pending, so the session takes it from its own watcher.
void hold_session_signals();

}  // namespace quenlar
