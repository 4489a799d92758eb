// The launching process on Windows: no signals reach a write there, so the
// reader threads are plain threads and the announcement a plain whole write.
#include "src/detach/interrupts.hpp"
#include "src/detach/plain_thread.hpp"

namespace quenlar {

bool start_detached_thread(std::move_only_function<void()> body) {
  return start_plain_thread(std::move(body));
}

Result<WaitedWrite> write_ending_on_interrupt(NativeHandle handle, std::string_view line) {
  return write_all_interruptibly(handle, line);
}

}  // namespace quenlar
