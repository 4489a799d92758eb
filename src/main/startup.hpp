#pragma once
// Pieces of the start-up that a session-serving process runs in order.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/common/error.hpp"
#include "src/main/options.hpp"

namespace quenlar {

// Removes the variable from the process environment when its value is
// exactly "1"; true when it was. Any other value stays.
bool take_marker(std::string_view name);

// Exit status of a run that SIGINT or SIGTERM ended before it announced.
inline constexpr int kStartUpSignalStatus = 1;

// For the start-up before the announcement is out: nobody can reach the
// session yet, and the announcement's write may wait for ever on a pipe
// nobody reads, so SIGINT and SIGTERM end the process at once with status 1.
// SIGUSR1 is blocked and SIGHUP ignored, as for the session.
void end_start_up_on_signals();

// Blocks SIGINT, SIGTERM and SIGUSR1 on the calling thread (and so on every
// thread it starts later), ignores SIGHUP and gives SIGINT and SIGTERM their
// default action back, so that no signal kills the process between the
// announcement and the moment the session takes them from its own watcher.
void hold_session_signals();

// Names the calling thread, and so the process, "quenlar", whatever file it
// was started from, so ps -C, pgrep and pkill find the session process.
void name_session_process();

// "quenlar 0.6.1 (...)\n": the banner a launching or foreground run writes.
std::string banner_line();

// "VIVO CONNECT <port> <key>\n".
std::string announcement_line(std::uint16_t port, std::string_view key);

// The shell's extra environment: the -l pairs in order, then TERM from the
// colour count, which therefore always wins.
std::vector<std::pair<std::string, std::string>> shell_extra_environment(const Options& options);

// Points standard input, output and error at the null device. dup2 instead
// of close, so later descriptors never take the numbers 0 to 2.
Result<void> release_standard_handles();

}  // namespace quenlar
