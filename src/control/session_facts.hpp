#pragma once
// What the session tells its owner on the control socket: the facts fixed at
// its start, and the record of them with the client's state of the moment.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/common/native_handle.hpp"
#include "src/control/session_report.hpp"
#include "src/server/clock.hpp"
#include "src/server/session_io.hpp"

namespace quenlar {

struct SessionFacts {
  pid_t pid = 0;
  std::string address;  // bound, without brackets
  std::uint16_t port = 0;
  std::string command;       // the shell or the command, as one line
  std::int64_t started = 0;  // seconds since the epoch
  StartOptions options;
};

// The numeric address and port a socket is bound to; none when it cannot be
// read.
std::optional<std::pair<std::string, std::uint16_t>> bound_address(NativeSocket socket);

// What `list` shows as the command: the words after "--", or the program of
// the default shell.
std::string command_text(const std::optional<std::vector<std::string>>& command,
                         const std::vector<std::pair<std::string, std::string>>& env);

// The record `list` reads; `wall_now` is the time of day matching `now`.
SessionInfo session_info(const SessionFacts& facts, const ClientLink& link, std::uint16_t cols,
                         std::uint16_t rows, Instant now, std::time_t wall_now);

}  // namespace quenlar
