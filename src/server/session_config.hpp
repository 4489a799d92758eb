#pragma once
// The session loop's arguments, built from what the start-up hands over.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/common/settings.hpp"
#include "src/common/unique_handle.hpp"
#include "src/main/environment.hpp"
#include "src/server/clock.hpp"
#include "src/server/replay_schedule.hpp"
#include "src/server/frame_pacing.hpp"
#include "src/server/session_control.hpp"
#include "src/server/session_entry.hpp"
#include "src/server/signal_watcher.hpp"

namespace quenlar {

struct SessionConfig {
  // The Ctrl-C notice and, on POSIX, the other session signals.
  SignalWatcher signals;
  std::string key;  // the key text as announced
  std::vector<std::pair<std::string, std::string>> env;
  std::optional<std::vector<std::string>> command;  // absent or empty: the default shell
  std::optional<std::string> motd;                  // taken out when it is fed, so fed once
  Micros sync_hold = kSyncHoldLimit;
  Micros replay_wait = kReplayWait;
  std::optional<std::uint64_t> network_timeout;  // whole seconds, from VIVO_SERVER_NETWORK_TMOUT
  std::optional<std::uint64_t> signal_timeout;   // whole seconds, from VIVO_SERVER_SIGNAL_TMOUT
  ScrollbackSettings scrollback;
  UniqueSocket socket;
  std::uint16_t start_cols = 80;
  std::uint16_t start_rows = 24;
  QueryColors colors;
  std::unique_ptr<SessionControl> control;  // none where the platform has none
};

// Opens the signal watcher, reads the two time-outs and moves the start-up's
// values in.
SessionConfig make_session_config(SessionInputs inputs, const EnvReader& env = read_process_env);

}  // namespace quenlar
