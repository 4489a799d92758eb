// The debug log's shell-output lines, byte for byte, and its switch.

#include <gtest/gtest.h>

#include <cstdlib>

#include "src/server/debug_log.hpp"

namespace quenlar {
namespace {

TEST(DebugLog, ShellOutputLines) {
  EXPECT_EQ(pty_log_line(8192), "[srv] pty 8192B\n");
  EXPECT_EQ(pty_eof_log_line(12, 11), "[srv] pty eof (shell exited); sent=12 assumed=11\n");
}

TEST(DebugLog, OnWhenTheVariableIsPresentEvenEmpty) {
  ::unsetenv("QUENLAR_DEBUG");
  EXPECT_FALSE(DebugLog::from_environment().enabled());
  ::setenv("QUENLAR_DEBUG", "", 1);
  EXPECT_TRUE(DebugLog::from_environment().enabled());
  ::unsetenv("QUENLAR_DEBUG");
}

}  // namespace
}  // namespace quenlar
