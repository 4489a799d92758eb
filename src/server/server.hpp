#pragma once
// The session server: serves the one client of a session over the bound UDP
// socket until the session ends.

#include "src/common/error.hpp"
#include "src/server/session_config.hpp"
#include "src/server/session_entry.hpp"

namespace quenlar {

// Builds the socket's non-blocking mode, the two cipher states, the
// transport and the host terminal in that order, then runs the loop. An
// error means the session could not be set up ("nonblocking", "bad key: "),
// or that the command could not start ("cannot start the command" over the
// start's error): that one comes after the client was shown the reason and
// the final exchange ran.
Result<ExitReason> serve_session(SessionConfig config);

}  // namespace quenlar
