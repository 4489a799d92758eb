// The loop's wait on POSIX: one poll(2) over every source, whose results say
// at once which of them are ready.
#include <poll.h>

#include <algorithm>
#include <array>
#include <climits>

#include "src/server/event_wait.hpp"

namespace quenlar {

ReadyHandles wait_for_ready(std::span<const NativeHandle> handles, std::uint64_t wait_ms) {
  constexpr short kReady = POLLIN | POLLERR | POLLHUP;
  std::array<pollfd, kWaitHandlesMax> entries{};
  const std::size_t count = std::min(handles.size(), kWaitHandlesMax);
  // poll(2) passes over a negative descriptor: kNoHandle never fires.
  for (std::size_t i = 0; i < count; ++i) entries[i] = pollfd{handles[i], POLLIN, 0};
  const int timeout = static_cast<int>(std::min<std::uint64_t>(wait_ms, INT_MAX));
  ReadyHandles ready;
  if (::poll(entries.data(), count, timeout) <= 0) return ready;
  for (std::size_t i = 0; i < count; ++i) {
    ready[i] = entries[i].fd >= 0 && (entries[i].revents & kReady) != 0;
  }
  return ready;
}

}  // namespace quenlar
