#include "src/server/event_wait.hpp"

#include <poll.h>

#include <algorithm>
#include <array>
#include <climits>

namespace quenlar {

LoopEvent wait_for_event(const EventSources& sources, std::uint64_t wait_ms) {
  constexpr short kReady = POLLIN | POLLERR | POLLHUP;
  std::array<pollfd, 3> entries = {pollfd{sources.signal_fd, POLLIN, 0},
                                   pollfd{sources.socket_fd, POLLIN, 0},
                                   pollfd{sources.shell_fd, POLLIN, 0}};
  const int timeout = static_cast<int>(std::min<std::uint64_t>(wait_ms, INT_MAX));
  // An interrupted wait counts as the timer: the pass runs its follow-up
  // steps and the next one waits again.
  if (::poll(entries.data(), entries.size(), timeout) <= 0) return LoopEvent::Timer;
  constexpr std::array<LoopEvent, 3> kOrder = {LoopEvent::Signal, LoopEvent::Datagram,
                                               LoopEvent::ShellOutput};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].fd >= 0 && (entries[i].revents & kReady) != 0) return kOrder[i];
  }
  return LoopEvent::Timer;
}

}  // namespace quenlar
