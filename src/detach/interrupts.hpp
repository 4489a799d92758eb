#pragma once
// The interrupts of the launching process (SIGINT and SIGTERM on POSIX)
// while it writes the relayed announcement. That write may wait for ever on a
// full pipe nobody reads, and by then the session process runs: their default
// action would end the launching process and leave the session running where
// nobody can reach it. Caught instead, they only end the wait, and the relay
// stops the session process itself. On a platform without these signals the
// write is a plain whole write.

#include <functional>
#include <string_view>

#include "src/common/error.hpp"
#include "src/common/handle_io.hpp"
#include "src/common/native_handle.hpp"

namespace quenlar {

// Starts `body` on a thread of its own that is never joined. The thread
// never takes the interrupts, so one that the write lets through reaches the
// thread that waits and no other. False when the thread cannot be started
// (`body` is dropped then).
bool start_detached_thread(std::move_only_function<void()> body);

// Writes the line with the interrupts caught by a handler that does
// nothing, so one that comes while the write waits for room ends it as
// Interrupted. On leaving, their actions come back first and then the
// signal mask, so one that came after the write meets the action it had
// before.
Result<WaitedWrite> write_ending_on_interrupt(NativeHandle handle, std::string_view line);

}  // namespace quenlar
