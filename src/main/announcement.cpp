#include "src/main/announcement.hpp"

#include <cstdlib>

#include "src/common/handle_io.hpp"
#include "src/main/start_signals.hpp"

namespace quenlar {

Result<void> write_announcement(NativeHandle handle, std::string_view line) {
  auto written = write_all_interruptibly(handle, line);
  if (!written) return fail(std::move(written.error()));
  // The handler of end_start_up_on_signals ends the process before the wait
  // could return; a wait that returns all the same ends the start-up alike.
  if (*written == WaitedWrite::Interrupted) std::_Exit(kStartUpSignalStatus);
  return {};
}

}  // namespace quenlar
