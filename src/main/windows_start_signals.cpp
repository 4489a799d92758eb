// Windows has none of these signals: a write to a pipe whose reader has gone
// fails without one, and Ctrl-C reaches only the session's own watcher (see
// signal_watcher.hpp), which is set up with the session.
#include "src/main/start_signals.hpp"

namespace quenlar {

void ignore_broken_pipes() {}

void end_start_up_on_signals() {}

void hold_session_signals() {}

}  // namespace quenlar
