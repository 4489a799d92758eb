#pragma once
// The commands' side of the control sockets: finding the user's sessions in
// the runtime folder and asking them, all at once, within a time limit.
// A socket whose session was killed outright (SIGKILL, a crash) is left
// behind; it is skipped, and removed when nothing listens on it and no
// process with its pid is a quenlar session of the user.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/control/control_protocol.hpp"

namespace quenlar {

// How long a command waits for a session's answer.
inline constexpr std::chrono::milliseconds kSessionAnswerTime{2000};

struct SessionSocket {
  pid_t pid = 0;
  std::string path;
};

// A session's pid as its socket is named and the commands take it: decimal
// digits without a sign or leading zero, above 0.
std::optional<pid_t> parse_pid(std::string_view text);

// The sockets of the folder: its entries named by a decimal pid.
std::vector<SessionSocket> session_sockets(const std::string& folder);

struct SessionAnswer {
  enum class Outcome : std::uint8_t {
    Replied,  // `reply` holds the session's reply line
    Stale,    // nothing listens and no such session runs; the socket was removed
    Gone,     // nothing listens, yet the process is still there (ending or starting)
    Silent,   // no whole reply within the time
  };
  pid_t pid = 0;
  Outcome outcome = Outcome::Silent;
  ControlReply reply;
};

// Sends the request to every socket and collects the answers, in the order
// of the sockets. Replies that cannot be read count as silent.
std::vector<SessionAnswer> ask_sessions(const std::vector<SessionSocket>& sockets,
                                        ControlVerb verb, std::chrono::milliseconds time);

// Whether a process of that pid runs quenlar as this user.
bool is_quenlar_session(pid_t pid, uid_t uid);

}  // namespace quenlar
