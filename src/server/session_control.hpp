#pragma once
// The session's control channel, on a platform that has one: the user's
// other commands (list, attach, kill) reach the session through it, served
// from inside the loop, and the login record of the shell's terminal follows
// the client's presence. The start-up opens it (see main/control_hooks.hpp);
// a platform without one gives none, and the session serves alike.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "src/common/native_handle.hpp"
#include "src/common/unique_handle.hpp"
#include "src/server/client_input.hpp"
#include "src/server/clock.hpp"
#include "src/server/debug_log.hpp"
#include "src/server/session_io.hpp"

namespace quenlar {

// What the session is, once its loop is about to run.
struct SessionStart {
  NativeSocket socket;  // the bound UDP socket, for its address
  const std::optional<std::vector<std::string>>& command;     // words after "--"
  const std::vector<std::pair<std::string, std::string>>& env;  // the shell's extra environment
  const DebugLog& log;
};

// What an answer may tell of the session at the moment it is asked.
struct SessionMoment {
  WindowSize size;
  const ClientLink& link;
  Clock& clock;
};

// What served requests agreed to, for the loop to carry out.
struct ControlOutcome {
  std::optional<std::string> new_key;  // an attach took it: the transport starts over with it
  bool end = false;                    // a kill was agreed to
};

class SessionControl {
 public:
  virtual ~SessionControl() = default;

  // Once, before the loop's first pass.
  virtual void begin(const SessionStart& start) = 0;
  // Whether the user's other commands can reach the session.
  virtual bool listening() const = 0;

  // The handles the loop waits on for requests (see event_wait.hpp).
  virtual std::span<const NativeHandle> wait_handles() const = 0;
  // When the oldest unfinished request runs out of time.
  virtual std::optional<Instant> next_deadline() const = 0;
  // Serves whatever is ready, answering from the session's moment.
  virtual ControlOutcome serve(const SessionMoment& moment) = 0;
  // Only the time-outs.
  virtual void expire(Instant now) = 0;

  // The shell runs in the terminal whose handle this is (none where the
  // platform gives none).
  virtual void shell_started(UniqueHandle terminal) = 0;
  // The client's presence changed: its address while it is attached, nothing
  // while the session is detached.
  virtual void presence_changed(const std::optional<std::string>& client) = 0;
};

}  // namespace quenlar
