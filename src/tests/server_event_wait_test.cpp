// The loop's wait over ready flags (an eventfd on POSIX, an event on
// Windows): the first ready source in the fixed order, the others left as
// they are, each ready handle told, and a wait that ends when another thread
// raises a source.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "src/common/ready_signal.hpp"
#include "src/server/event_wait.hpp"

namespace quenlar {
namespace {

using namespace std::chrono_literals;

ReadySignal make_signal() {
  auto made = ReadySignal::make();
  EXPECT_TRUE(made.has_value());
  return std::move(*made);
}

TEST(EventWait, FirstReadySourceInFixedOrder) {
  struct Case {
    bool signal, socket, shell;
    bool shell_running;
    LoopEvent event;
  };
  const Case cases[] = {
      {true, true, true, true, LoopEvent::Signal},
      {false, true, true, true, LoopEvent::Datagram},
      {false, false, true, true, LoopEvent::ShellOutput},
      {false, false, true, false, LoopEvent::Timer},  // no shell yet: its source is not waited on
      {false, false, false, true, LoopEvent::Timer},
  };
  for (const Case& c : cases) {
    ReadySignal signal = make_signal(), socket = make_signal(), shell = make_signal();
    if (c.signal) signal.raise();
    if (c.socket) socket.raise();
    if (c.shell) shell.raise();
    const EventSources sources{signal.wait_handle(), socket.wait_handle(),
                               c.shell_running ? shell.wait_handle() : kNoHandle};
    EXPECT_EQ(wait_for_event(sources, 0), c.event);
    // The wait itself lowers nothing: asking again gives the same answer.
    EXPECT_EQ(wait_for_event(sources, 0), c.event);
  }
}

TEST(EventWait, EveryReadyHandleIsToldAndALoweredOneIsNot) {
  ReadySignal first = make_signal(), second = make_signal(), third = make_signal();
  second.raise();
  third.raise();
  const NativeHandle handles[] = {first.wait_handle(), kNoHandle, second.wait_handle(),
                                  third.wait_handle()};
  ReadyHandles ready = wait_for_ready(handles, 0);
  EXPECT_FALSE(ready[0]);
  EXPECT_FALSE(ready[1]);
  EXPECT_TRUE(ready[2]);
  EXPECT_TRUE(ready[3]);
  third.lower();
  ready = wait_for_ready(handles, 0);
  EXPECT_TRUE(ready[2]);
  EXPECT_FALSE(ready[3]);
}

TEST(EventWait, WaitEndsWhenAnotherThreadRaisesASource) {
  ReadySignal shell = make_signal();
  std::thread raiser([&] {
    std::this_thread::sleep_for(50ms);
    shell.raise();
  });
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(wait_for_event(EventSources{kNoHandle, kNoHandle, shell.wait_handle()}, 10'000),
            LoopEvent::ShellOutput);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
  raiser.join();
  // With nothing to wait on, the wait is the timer's.
  EXPECT_EQ(wait_for_event(EventSources{}, 1), LoopEvent::Timer);
}

}  // namespace
}  // namespace quenlar
