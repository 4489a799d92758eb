// The debug log's shell-output lines, byte for byte, and its switch.

#include <gtest/gtest.h>

#include <cstdlib>

#include "src/common/process_environment.hpp"
#include "src/server/debug_log.hpp"

namespace quenlar {
namespace {

TEST(DebugLog, ShellOutputLines) {
  // Each line begins with "[srv] " and ends with a newline; the start line passes its text through
  // unchanged.
  EXPECT_EQ(pty_log_line(8192), "[srv] pty 8192B\n");
  EXPECT_EQ(pty_eof_log_line(12, 11), "[srv] pty eof (shell exited); sent=12 assumed=11\n");
  EXPECT_EQ(pty_start_log_line("pseudo console: wine detected, cursor inheritance left out"),
            "[srv] pseudo console: wine detected, cursor inheritance left out\n");
}

// Presence alone switches logging on, even with an empty value; the variable is removed again so
// later tests start without it.
TEST(DebugLog, OnWhenTheVariableIsPresentEvenEmpty) {
  remove_process_env("QUENLAR_DEBUG");
  EXPECT_FALSE(DebugLog::from_environment().enabled());
  set_process_env("QUENLAR_DEBUG", "");
  EXPECT_TRUE(DebugLog::from_environment().enabled());
  remove_process_env("QUENLAR_DEBUG");
}

}  // namespace
}  // namespace quenlar
