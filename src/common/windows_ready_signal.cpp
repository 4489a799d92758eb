// The ready flag on Windows: a manual-reset event, signalled while raised.
#include "src/common/ready_signal.hpp"
#include "src/common/windows_api.hpp"
#include "src/common/windows_error.hpp"

namespace quenlar {

Result<ReadySignal> ReadySignal::make() {
  // No security attributes: the event is not inherited by child processes.
  UniqueHandle event(::CreateEventW(nullptr, /*bManualReset=*/TRUE, /*bInitialState=*/FALSE, nullptr));
  if (!event) return fail(last_windows_error());
  return ReadySignal(std::move(event));
}

void ReadySignal::raise() { ::SetEvent(handle_.get()); }

void ReadySignal::lower() { ::ResetEvent(handle_.get()); }

}  // namespace quenlar
