// The launching process on Windows: no signals reach a write there, so the
// reader threads are plain threads and the announcement a plain whole write.
#include <system_error>
#include <thread>

#include "src/detach/interrupts.hpp"

namespace quenlar {

bool start_detached_thread(std::move_only_function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

Result<WaitedWrite> write_ending_on_interrupt(NativeHandle handle, std::string_view line) {
  return write_all_interruptibly(handle, line);
}

}  // namespace quenlar
