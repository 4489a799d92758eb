#pragma once
// Pieces of the start-up that a session-serving process runs in order.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/main/options.hpp"

namespace quenlar {

// Removes the variable from the process environment when its value is
// exactly "1"; true when it was. Any other value stays.
bool take_marker(std::string_view name);

// On POSIX, names the calling thread, and so the process, "quenlar",
// whatever file it was started from, so ps -C, pgrep and pkill find the
// session process. Elsewhere nothing.
void name_session_process();

// "quenlar <version> (serves in place of vivo-server)\n": the banner a
// launching or foreground run writes.
std::string banner_line();

// "VIVO CONNECT <port> <key>\n".
std::string announcement_line(std::uint16_t port, std::string_view key);

// The shell's extra environment: the -l pairs in order, then TERM from the
// colour count, which therefore always wins.
std::vector<std::pair<std::string, std::string>> shell_extra_environment(const Options& options);

}  // namespace quenlar
