// The loop's wait on Windows: WaitForMultipleObjects until one handle is
// signalled, then each handle looked at on its own without waiting, since the
// wait itself names only the first.
#include <algorithm>
#include <array>

#include "src/common/windows_api.hpp"
#include "src/server/event_wait.hpp"

namespace quenlar {
namespace {

// WaitForMultipleObjects waits INFINITE at this value: longer waits are cut to
// the longest finite one, still far longer than any wait the session asks for.
constexpr std::uint64_t kLongestWaitMs = INFINITE - 1;

bool signalled(NativeHandle handle) { return ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }

}  // namespace

ReadyHandles wait_for_ready(std::span<const NativeHandle> handles, std::uint64_t wait_ms) {
  // kNoHandle never fires: it is left out of the wait.
  std::array<HANDLE, kWaitHandlesMax> waited{};
  DWORD count = 0;
  for (std::size_t i = 0; i < std::min(handles.size(), kWaitHandlesMax); ++i) {
    if (is_open_handle(handles[i])) waited[count++] = handles[i];
  }
  const auto timeout = static_cast<DWORD>(std::min(wait_ms, kLongestWaitMs));
  ReadyHandles ready;
  if (count == 0) {
    ::Sleep(timeout);
    return ready;
  }
  const DWORD woke = ::WaitForMultipleObjects(count, waited.data(), FALSE, timeout);
  if (woke >= WAIT_OBJECT_0 + count) return ready;  // timed out or failed
  for (std::size_t i = 0; i < std::min(handles.size(), kWaitHandlesMax); ++i) {
    ready[i] = is_open_handle(handles[i]) && signalled(handles[i]);
  }
  return ready;
}

}  // namespace quenlar
