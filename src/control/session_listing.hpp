#pragma once
// The user's sessions as their sockets describe them, for the commands and
// the notice at the start of a new session.

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "src/control/control_client.hpp"
#include "src/control/session_report.hpp"

namespace quenlar {

struct SessionListing {
  std::vector<SessionInfo> sessions;   // newest first
  std::vector<std::string> problems;   // one line each, e.g. a session that does not answer
};

// Asks every session of the folder but `except` for its facts.
SessionListing list_sessions(const std::string& folder, std::optional<pid_t> except,
                             std::chrono::milliseconds time = kSessionAnswerTime);

// The detached session a bare `attach` resumes: the one heard from most
// recently; of those never heard from, the newest.
std::optional<SessionInfo> session_to_resume(const std::vector<SessionInfo>& sessions);

// The listing as `quenlar list` prints it: a header and a line per session,
// or nothing at all without sessions.
std::string session_table(const std::vector<SessionInfo>& sessions, std::time_t now);
// `--json`: one array, one object per session.
std::string session_json(const std::vector<SessionInfo>& sessions);

// "2s ago", "5m ago", "3h ago", "4d ago", or "never".
std::string heard_text(std::optional<std::int64_t> last_heard, std::time_t now);

// "session 1234 runs quenlar 0.6.1; this is 0.7.0".
std::string version_mismatch_text(pid_t pid, const std::string& theirs);

}  // namespace quenlar
