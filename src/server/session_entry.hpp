#pragma once
// What the start-up hands the session server, and the call that runs the
// session on the calling thread until it ends.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/common/error.hpp"
#include "src/common/settings.hpp"
#include "src/common/unique_handle.hpp"
#include "src/server/session_control.hpp"

namespace quenlar {

// Why a session ended; the process exits with status 0 for each.
enum class ExitReason : std::uint8_t {
  ShellExited = 0,
  ClientShutdown = 1,
  Timeout = 2,
  Interrupted = 3,
};

struct SessionInputs {
  UniqueSocket socket;  // the bound UDP socket: blocking, not inherited; the session owns it
  std::string key;  // the key text as announced (22 base64 characters)
  std::optional<std::vector<std::string>> command;        // words after "--"; none: the shell
  std::vector<std::pair<std::string, std::string>> env;  // the shell's extra environment, in order
  std::optional<std::string> motd;  // message of the day, LF already turned into CR LF
  ScrollbackSettings scrollback;
  QueryColors colors;
  std::uint16_t start_cols = 80;
  std::uint16_t start_rows = 24;
  bool foreground = false;  // --foreground: the standard handles are still open
  // The control channel, listening since before the announcement; none where
  // the platform has none.
  std::unique_ptr<SessionControl> control;
};

// Runs the session until it ends. On POSIX, on entry SIGINT, SIGTERM and
// SIGUSR1 are blocked on the calling thread and SIGHUP is ignored (the
// start-up holds them from before the announcement), so the session takes
// them from its own watcher, a signalfd; a child it starts must clear its
// signal mask and reset the dispositions. An error means the session could not be set
// up, failed, or could not start its command; the caller reports it and
// exits with status 1.
Result<ExitReason> run_session(SessionInputs inputs);

}  // namespace quenlar
