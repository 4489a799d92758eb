/*
 * Builds the notice from the listed sessions: it keeps the pids of the detached ones in listing
 * order, then words one line for a single pid and another, with a comma-joined list, for several.
 */
#include "src/control/detached_notice.hpp"

namespace quenlar {

std::optional<std::string> detached_sessions_notice(const std::vector<SessionInfo>& sessions) {
  std::vector<pid_t> pids;
  for (const auto& session : sessions) {
    if (session.detached) pids.push_back(session.pid);
  }
  if (pids.empty()) return std::nullopt;
  if (pids.size() == 1) {
    const std::string pid = std::to_string(pids.front());
    return "quenlar: 1 detached session on this host (PID " + pid + "): 'quenlar attach " + pid +
           "' resumes it, 'quenlar kill " + pid + "' ends it.\r\n";
  }
  std::string list;
  for (std::size_t i = 0; i < pids.size(); ++i) {
    if (i != 0) list += ", ";
    list += std::to_string(pids[i]);
  }
  // With detached pids 12 and 34 the count reads "2" and the list "12, 34".
  return "quenlar: " + std::to_string(pids.size()) + " detached sessions on this host (PIDs " +
         list + "): 'quenlar attach PID' resumes one, 'quenlar kill --detached' ends them.\r\n";
}

}  // namespace quenlar
