#include "src/server/event_wait.hpp"

#include <poll.h>

#include <algorithm>
#include <array>
#include <climits>

namespace quenlar {

LoopEvent wait_for_event(const EventSources& sources, std::uint64_t wait_ms) {
  constexpr short kReady = POLLIN | POLLERR | POLLHUP;
  constexpr std::size_t kFixed = 3;
  // The fixed sources, then the control socket's; at most a listener and
  // its connections, so the array never allocates.
  std::array<pollfd, kFixed + kControlPollMax> entries = {
      pollfd{sources.signal_fd, POLLIN, 0}, pollfd{sources.socket_fd, POLLIN, 0},
      pollfd{sources.shell_fd, POLLIN, 0}};
  const std::size_t control = std::min(sources.control.size(), kControlPollMax);
  std::copy_n(sources.control.begin(), control, entries.begin() + kFixed);
  const int timeout = static_cast<int>(std::min<std::uint64_t>(wait_ms, INT_MAX));
  // An interrupted wait counts as the timer: the pass runs its follow-up
  // steps and the next one waits again.
  if (::poll(entries.data(), kFixed + control, timeout) <= 0) return LoopEvent::Timer;
  constexpr std::array<LoopEvent, kFixed> kOrder = {LoopEvent::Signal, LoopEvent::Datagram,
                                                    LoopEvent::ShellOutput};
  for (std::size_t i = 0; i < kFixed; ++i) {
    if (entries[i].fd >= 0 && (entries[i].revents & kReady) != 0) return kOrder[i];
  }
  for (std::size_t i = kFixed; i < kFixed + control; ++i) {
    if (entries[i].fd >= 0 && (entries[i].revents & kReady) != 0) return LoopEvent::Control;
  }
  return LoopEvent::Timer;
}

}  // namespace quenlar
