// Stand-in for the session server until it exists: it serves nothing, but
// holds the socket like a running session until SIGTERM or SIGINT, or for
// QUENLAR_STUB_SESSION_MS milliseconds when that is set.
#include <signal.h>

#include <cstdlib>
#include <ctime>

#include "src/server/session_entry.hpp"

namespace quenlar {

Result<ExitReason> run_session(SessionInputs inputs) {
  sigset_t stop{};
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  const char* limit = std::getenv("QUENLAR_STUB_SESSION_MS");
  if (limit == nullptr) {
    while (sigwaitinfo(&stop, nullptr) < 0) {
    }
  } else {
    const long ms = std::strtol(limit, nullptr, 10);
    const timespec wait{ms / 1000, (ms % 1000) * 1000000};
    sigtimedwait(&stop, nullptr, &wait);
  }
  inputs.socket.reset();
  return ExitReason::Interrupted;
}

}  // namespace quenlar
