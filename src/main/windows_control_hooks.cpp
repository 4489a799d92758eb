// Windows has no control socket yet (it would be a named pipe): no list,
// attach or kill, no control channel, no notice.
#include "src/main/control_hooks.hpp"

namespace quenlar {

std::optional<ControlCommandOutcome> run_control_command(const std::vector<std::string>&) {
  return std::nullopt;
}

std::unique_ptr<SessionControl> open_session_control(const Options&) { return nullptr; }

std::optional<std::string> user_detached_sessions_notice() { return std::nullopt; }

}  // namespace quenlar
