/*
 * Builds the session loop's configuration from the start-up inputs: opens the signal watcher,
 * reads the network and signal time-outs through the given environment reader, fills the sync hold
 * and replay wait with their defaults, and moves the owned values in.
 */
#include "src/server/session_config.hpp"

#include "src/server/timeouts.hpp"

namespace quenlar {

SessionConfig make_session_config(SessionInputs inputs, const EnvReader& env) {
  // The braces fill SessionConfig's fields by position, so this list must keep the struct's
  // declaration order.
  SessionConfig config{SignalWatcher::open(),
                       std::move(inputs.key),
                       std::move(inputs.env),
                       std::move(inputs.command),
                       std::move(inputs.motd),
                       kSyncHoldLimit,
                       kReplayWait,
                       env_timeout("VIVO_SERVER_NETWORK_TMOUT", env),
                       env_timeout("VIVO_SERVER_SIGNAL_TMOUT", env),
                       inputs.scrollback,
                       std::move(inputs.socket),
                       inputs.start_cols,
                       inputs.start_rows,
                       inputs.colors,
                       std::move(inputs.control)};
  return config;
}

}  // namespace quenlar
