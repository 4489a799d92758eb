// The loop's side of a real shell: output arrives in chunks, and its end
// stays to be seen by the next wait after a drain has met it.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "src/server/event_wait.hpp"
#include "src/server/shell_port.hpp"
#include "src/tests/pty_test_support.hpp"

namespace quenlar {
namespace {

TEST(ShellPort, OutputThenAnEndThatStays) {
  ShellPort shell;
  EXPECT_EQ(shell.wait_handle(), kNoHandle);
  EXPECT_EQ(shell.take().kind, ShellRead::Kind::Empty);
  ASSERT_TRUE(shell.start(WindowSize{80, 24}, pty_testing::command_showing("abc"), {}).has_value());
  ASSERT_NE(shell.wait_handle(), kNoHandle);
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << output;
    const NativeHandle shell_output = shell.wait_handle();
    if (!wait_for_ready(std::span(&shell_output, 1), 100)[0]) continue;
    ShellRead read = shell.take();
    if (read.kind == ShellRead::Kind::End) break;
    output += read.bytes;
  }
  EXPECT_NE(output.find("abc"), std::string::npos) << output;
  EXPECT_FALSE(shell.next_chunk().has_value());  // a drain passes over the end...
  EXPECT_EQ(shell.take().kind, ShellRead::Kind::End);  // ...which the next wait still sees
}

TEST(ShellPort, MissingProgramIsReportedAtOnce) {
  ShellPort shell;
  const auto started =
      shell.start(WindowSize{80, 24}, std::vector<std::string>{"/nonexistent/program"}, {});
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().message(), "spawn shell");
  EXPECT_FALSE(shell.running());
}

}  // namespace
}  // namespace quenlar
