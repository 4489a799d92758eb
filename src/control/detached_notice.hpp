#pragma once
// The notice a new session shows before the shell's first output, where the
// message of the day goes, while the user has detached sessions on this host.

#include <optional>
#include <string>
#include <vector>

#include "src/control/session_report.hpp"

namespace quenlar {

// One line ending in CR LF, or nothing without detached sessions.
std::optional<std::string> detached_sessions_notice(const std::vector<SessionInfo>& sessions);

}  // namespace quenlar
