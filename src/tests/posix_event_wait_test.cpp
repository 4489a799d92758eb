// The loop's wait on POSIX descriptors: a pipe whose writer has gone is
// ready (the shell's output ended).

#include <gtest/gtest.h>

#include "src/server/event_wait.hpp"
#include "src/tests/test_pipe.hpp"

namespace quenlar {
namespace {

TEST(EventWait, ShellOutputEndIsAnEvent) {
  auto shell = testing::TestPipe::make();
  ASSERT_TRUE(shell.read && shell.write);
  shell.write.reset();  // the writer is gone: the reader sees the end
  EXPECT_EQ(wait_for_event(EventSources{-1, -1, shell.read.get()}, 1000), LoopEvent::ShellOutput);
}

}  // namespace
}  // namespace quenlar
