#pragma once
// A thread that is never joined, as the relay's readers run.

#include <functional>

namespace quenlar {

// Starts `body` on a thread of its own, left to run on its own. False when
// the thread cannot be started (`body` is dropped then).
bool start_plain_thread(std::move_only_function<void()> body);

}  // namespace quenlar
