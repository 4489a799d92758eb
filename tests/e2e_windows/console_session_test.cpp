// quenlar.exe under wine serving a session whose shell, the test console
// program, runs in a Windows pseudo console: the announcement in the Linux
// program's bytes, the first screen at the client's size, keystrokes in and
// output with its colours out, and the endings (the shell's exit, Ctrl-C).

#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>

#include "src/common/version.hpp"
#include "tests/e2e_windows/console_session.hpp"

namespace quenlar::e2e {
namespace {

TEST(ConsoleSession, AnnouncesAndShowsTheFirstScreenAtTheClientsSize) {
  ConsoleSession s = ConsoleSession::console({"first", "second word"});
  // No carriage return, though the program writes text on Windows.
  ASSERT_TRUE(std::regex_match(s.server.announcement,
                               std::regex("VIVO CONNECT [1-9][0-9]* [A-Za-z0-9+/]{22}\n")))
      << testing::PrintToString(s.server.announcement) << s.server.error_output();
  ASSERT_TRUE(s.ready()) << s.shown();
  EXPECT_EQ(rows_reading(s.client->screen(), "args: [first] [second word]"), 1) << s.screen();
  ASSERT_FALSE(s.client->capabilities().empty());
  const auto& words = s.client->capabilities().front();
  ASSERT_GE(words.size(), 2u);
  EXPECT_EQ(words[0], "quenlar");
  EXPECT_EQ(words[1], kVersion);
  EXPECT_TRUE(s.answers("size", "100x30")) << s.screen();
}

TEST(ConsoleSession, KeystrokesGoInAndOutputComesOutWithItsColours) {
  ConsoleSession s = ConsoleSession::console();
  ASSERT_TRUE(s.ready()) << s.shown();
  EXPECT_TRUE(s.answers("echo typed-here", "typed-here")) << s.screen();
  EXPECT_EQ(rows_reading(s.client->screen(), "> echo typed-here"), 1) << s.screen();
  ASSERT_TRUE(s.answers("colour", "redgreen")) << s.screen();
  const Screen& screen = s.client->screen();
  std::int32_t row = 0;
  while (row < screen.rows() && row_text(screen, row) != "redgreen") ++row;
  ASSERT_LT(row + 1, screen.rows()) << s.screen();
  for (std::int32_t col = 0; col < 8; ++col) {
    const CellColor expected = col < 3 ? 1 : 2;  // palette red, then green
    EXPECT_EQ(screen.style_of(screen.cell(row, col)).fg, expected) << "column " << col;
  }
  // The colours end with the answer: the prompt after it has the default one.
  EXPECT_EQ(row_text(screen, row + 1).substr(0, 1), ">") << s.screen();
  EXPECT_EQ(screen.style_of(screen.cell(row + 1, 0)).fg, kDefaultColor);
}

TEST(ConsoleSession, ShellExitEndsTheSessionWithStatusZero) {
  ConsoleSession s = ConsoleSession::console();
  ASSERT_TRUE(s.ready()) << s.shown();
  s.type("exit 0\r");
  EXPECT_EQ(s.exit_status(20s), 0) << s.shown();
  EXPECT_TRUE(s.client->saw_shutdown());
}

// SIGINT reaches a wine program as the console's CTRL_C_EVENT. No ^C byte
// goes to the console itself: under wine it would end the console host.
TEST(ConsoleSession, CtrlCEndsTheSessionGracefully) {
  ConsoleSession s = ConsoleSession::console();
  ASSERT_TRUE(s.ready()) << s.shown();
  s.server.signal(SIGINT);
  EXPECT_EQ(s.exit_status(20s), 0) << s.shown();
  EXPECT_TRUE(s.client->saw_shutdown());
}

}  // namespace
}  // namespace quenlar::e2e
