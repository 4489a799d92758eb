#pragma once
// What the start-up reaches of the session's control socket and of the
// commands that use it (list, attach, kill), where the platform has them. One
// implementation per platform; on one without them there is no such command,
// no control channel and no notice.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/main/options.hpp"
#include "src/server/session_control.hpp"

namespace quenlar {

struct ControlCommandOutcome {
  // Done, with this exit status; or, without one, no detached session was
  // there to resume and a new one starts, as `quenlar` with these words
  // would start it.
  std::optional<int> status;
  std::vector<std::string> new_session_words;
};

// Runs the command that the first word after the program names, when it
// names one; none otherwise.
std::optional<ControlCommandOutcome> run_control_command(const std::vector<std::string>& arguments);

// The session's control channel, listening from now on, so `list` finds the
// session as soon as a wrapper has its port. When the control socket cannot
// be made the session still serves, and standard error says why.
std::unique_ptr<SessionControl> open_session_control(const Options& options);

// The notice of the user's detached sessions, asked of them now; none
// without any.
std::optional<std::string> user_detached_sessions_notice();

}  // namespace quenlar
