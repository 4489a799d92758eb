#pragma once
// The signals of a run, on POSIX: a broken pipe never ends the process;
// until the announcement is out, SIGINT and SIGTERM end the start-up at once
// with status 1, since the write of the line may wait for ever on a pipe
// nobody reads; once it is out they wait for the session's own watcher. On a
// platform without these signals each step does nothing.

namespace quenlar {

// Exit status of a run that SIGINT or SIGTERM ended before it announced.
inline constexpr int kStartUpSignalStatus = 1;

// In every role, first thing: a write to a pipe whose reader has gone is an
// error to report, never a reason to die (SIGPIPE ignored).
void ignore_broken_pipes();

// For the start-up before the announcement: SIGINT and SIGTERM end the
// process at once with status 1; SIGUSR1 is blocked and SIGHUP ignored, as
// for the session.
void end_start_up_on_signals();

// After the announcement: SIGINT, SIGTERM and SIGUSR1 blocked on the calling
// thread (and so on every thread it starts later), SIGHUP ignored, and SIGINT
// and SIGTERM given their default action back. A blocked signal with that
// action stays pending, so the session takes it from its own watcher.
void hold_session_signals();

}  // namespace quenlar
