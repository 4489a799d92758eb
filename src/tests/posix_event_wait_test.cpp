// The loop's wait takes the first ready source in the fixed order and
// leaves the others as they are.

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/common/unique_fd.hpp"
#include "src/server/event_wait.hpp"

namespace quenlar {
namespace {

struct Source {
  UniqueFd read_end;
  UniqueFd write_end;
  Source() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
  }
  void fire() { EXPECT_EQ(::write(write_end.get(), "x", 1), 1); }
};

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
      {false, false, true, false, LoopEvent::Timer},  // no shell yet: its source is not polled
      {false, false, false, true, LoopEvent::Timer},
  };
  for (const Case& c : cases) {
    Source signal, socket, shell;
    if (c.signal) signal.fire();
    if (c.socket) socket.fire();
    if (c.shell) shell.fire();
    const EventSources sources{signal.read_end.get(), socket.read_end.get(),
                               c.shell_running ? shell.read_end.get() : -1};
    EXPECT_EQ(wait_for_event(sources, 0), c.event);
    // The wait itself consumes nothing: asking again gives the same answer.
    EXPECT_EQ(wait_for_event(sources, 0), c.event);
  }
}

TEST(EventWait, ShellOutputEndIsAnEvent) {
  Source shell;
  shell.write_end.reset();  // the writer is gone: the reader sees the end
  EXPECT_EQ(wait_for_event(EventSources{-1, -1, shell.read_end.get()}, 1000),
            LoopEvent::ShellOutput);
}

}  // namespace
}  // namespace quenlar
