#include "src/server/event_wait.hpp"

#include <algorithm>
#include <array>

namespace quenlar {

LoopEvent wait_for_event(const EventSources& sources, std::uint64_t wait_ms) {
  constexpr std::size_t kFixed = 3;
  constexpr std::array<LoopEvent, kFixed> kOrder = {LoopEvent::Signal, LoopEvent::Datagram,
                                                    LoopEvent::ShellOutput};
  // The fixed sources in their order, then the control channel's; the array
  // holds the most a wait looks at, so it never allocates.
  std::array<NativeHandle, kWaitHandlesMax> handles{};
  handles[0] = sources.signal;
  handles[1] = sources.socket;
  handles[2] = sources.shell;
  const std::size_t control = std::min(sources.control.size(), kControlWaitMax);
  std::copy_n(sources.control.begin(), control, handles.begin() + kFixed);
  // An interrupted wait counts as the timer: the pass runs its follow-up
  // steps and the next one waits again.
  const ReadyHandles ready = wait_for_ready(std::span(handles).first(kFixed + control), wait_ms);
  for (std::size_t i = 0; i < kFixed; ++i) {
    if (ready[i]) return kOrder[i];
  }
  for (std::size_t i = kFixed; i < kFixed + control; ++i) {
    if (ready[i]) return LoopEvent::Control;
  }
  return LoopEvent::Timer;
}

}  // namespace quenlar
