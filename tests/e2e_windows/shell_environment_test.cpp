// The environment and the command of the shell that quenlar.exe starts in
// its pseudo console, read back through the test console program: TERM by
// the colour count, the terminal's own variables, the session variables of
// other terminals gone, -l pairs whose names differ only in case, and a
// command named without its extension, looked for on the shell's PATH.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "src/common/version.hpp"
#include "tests/e2e/temp_dir.hpp"
#include "tests/e2e_windows/console_session.hpp"

namespace quenlar::e2e {
namespace {

TEST(ShellEnvironment, TermFollowsTheColourCount) {
  struct Case {
    std::vector<std::string> options;
    const char* term;
  };
  const Case cases[] = {{{}, "xterm"}, {{"-c", "256"}, "xterm-256color"}, {{"-c", "8"}, "xterm"}};
  for (const Case& c : cases) {
    const std::string what = testing::PrintToString(c.options);
    ConsoleSession s = ConsoleSession::console({}, {}, c.options);
    ASSERT_TRUE(s.ready()) << what << s.shown();
    EXPECT_EQ(s.env_value("TERM"), c.term) << what << s.screen();
  }
}

TEST(ShellEnvironment, TerminalVariablesAreSetAndOtherSessionsOnesGone) {
  ConsoleSession s = ConsoleSession::console(
      {}, {{"STY", "4242.pts-0.host"}, {"SSH_TTY", "/dev/pts/9"}, {"QUENLAR_FROM_SERVER", "kept"}},
      {"-l", "QUENLAR_CASE_PAIR=first", "-l", "quenlar_case_pair=second"});
  ASSERT_TRUE(s.ready()) << s.shown();
  // The server's environment reaches the shell, but for those two.
  EXPECT_EQ(s.env_value("QUENLAR_FROM_SERVER"), "kept") << s.screen();
  EXPECT_EQ(s.env_value("COLORTERM"), "truecolor") << s.screen();
  EXPECT_EQ(s.env_value("TERM_PROGRAM"), "quenlar") << s.screen();
  EXPECT_EQ(s.env_value("TERM_PROGRAM_VERSION"), kVersion) << s.screen();
  EXPECT_EQ(s.env_value("STY"), std::nullopt) << s.screen();
  EXPECT_EQ(s.env_value("SSH_TTY"), std::nullopt) << s.screen();
  // One variable, the later value: a second one of the other spelling would
  // be found first by the one or the other name.
  EXPECT_EQ(s.env_value("QUENLAR_CASE_PAIR"), "second") << s.screen();
  EXPECT_EQ(s.env_value("quenlar_case_pair"), "second") << s.screen();
}

// A copy of the console under a name of its own, in a folder that only the
// shell's PATH names: neither the program's folder nor the server's own.
TEST(ShellEnvironment, CommandWithoutItsExtensionIsFoundThroughPathext) {
  const TempDir folder("quenlar-pathext");
  ASSERT_TRUE(folder.made());
  std::filesystem::copy_file(test_console(), folder.path() / "quenlar-on-path.exe");
  std::vector<std::string> arguments = foreground_arguments({"quenlar-on-path", "found"});
  const std::vector<std::string> path = {"-l", "PATH=" + windows_path(folder.path())};
  arguments.insert(arguments.begin(), path.begin(), path.end());
  ConsoleSession s(start_wine_announced(arguments, {}));
  ASSERT_TRUE(s.ready()) << s.shown();
  EXPECT_EQ(rows_reading(s.client->screen(), "args: [found]"), 1) << s.screen();
}

}  // namespace
}  // namespace quenlar::e2e
