#pragma once
// Writing the announcement. Until the line is out nobody can reach the
// session (see start_signals.hpp for the signals around it).

#include <string_view>

#include "src/common/error.hpp"
#include "src/common/native_handle.hpp"

namespace quenlar {

// Writes the line with SIGINT and SIGTERM blocked (SIGUSR1 stays blocked
// from end_start_up_on_signals). Only while the write waits for room are
// SIGINT and SIGTERM let through, in the same step as the wait, so one that
// comes then ends the start-up with kStartUpSignalStatus and one that comes
// once the line is out stays for the session. Every failure is an error, a
// closed handle included; after one the signals are let through again.
Result<void> write_announcement(NativeHandle handle, std::string_view line);

}  // namespace quenlar
