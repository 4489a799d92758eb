// What the shell is started with on Windows: its environment (the session's
// entries over the registry's environment), the program found along PATH
// with PATHEXT, ComSpec as the default shell, and USERPROFILE as its start
// folder.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "src/common/process_environment.hpp"
#include "src/common/windows_text.hpp"
#include "src/pty/shell_environment.hpp"
#include "src/tests/windows_pty_test_support.hpp"

namespace quenlar {
namespace {

using namespace pty_testing;
namespace fs = std::filesystem;

// Cuts the test console's path at its last slash or backslash. If there is neither, find_last_of
// gives npos and substr keeps the whole path.
std::string tests_folder() {
  const std::string console = test_console();
  return console.substr(0, console.find_last_of("\\/"));
}

class WindowsPtyEnvironment : public TestFolder {};

TEST_F(WindowsPtyEnvironment, TheShellGetsTheSessionsEntries) {
  // These are set in this process only around the spawn, and the cases below expect the shell not
  // to see them.
  set_process_env("STY", "1234.session");
  set_process_env("SSH_TTY", "/dev/pts/9");
  auto pty = spawn_console({}, {{"term", "vt100"}, {"QUENLAR_PTY_TEST", "a b=c"}});
  remove_process_env("STY");
  remove_process_env("SSH_TTY");
  ASSERT_TRUE(pty);
  ASSERT_NE(read_until_text(*pty, kConsoleReady).bytes.find(kConsoleReady), std::string::npos);
  struct Case {
    const char* name;
    const char* expected;
  };
  // The entry was passed as lower-case term but is expected as TERM. COLORTERM is expected
  // although the test never passes it.
  const Case cases[] = {
      {"TERM", "TERM=vt100"},
      {"COLORTERM", "COLORTERM=truecolor"},
      {"QUENLAR_PTY_TEST", "QUENLAR_PTY_TEST=a b=c"},
      {"STY", "STY is unset"},
      {"SSH_TTY", "SSH_TTY is unset"},
  };
  for (const Case& c : cases) EXPECT_EQ(env_answer(*pty, c.name), c.expected) << c.name;
}

TEST_F(WindowsPtyEnvironment, FindsTheProgramAlongPathWithPathext) {
  // The tests folder goes first on the shell's PATH so that the test console is found there, with
  // this process's PATH after it.
  const std::string path = tests_folder() + ";" + process_env_value("PATH").value_or("");
  struct Case {
    const char* what;
    std::string name;
    std::string pathext;
    bool found;
  };
  // The third case leaves .EXE out, so the bare name must not be found. A name that already has
  // its extension is found whatever PATHEXT holds.
  const Case cases[] = {
      {"an extension of PATHEXT", "quenlar-test-console", ".COM;.EXE;.BAT", true},
      {"PATHEXT in lower case", "quenlar-test-console", ".com;.exe", true},
      {"an extension not in PATHEXT", "quenlar-test-console", ".COM;.BAT", false},
      {"a name with its extension", "quenlar-test-console.exe", ".COM", true},
  };
  for (const Case& c : cases) {
    // The key is Path, not PATH, so the spawn must match the name without regard to case.
    auto pty = Pty::spawn(80, 24, words({c.name.c_str(), "--exit", "0"}),
                          {{"Path", path}, {"PATHEXT", c.pathext}});
    ASSERT_EQ(pty.has_value(), c.found) << c.what;
    if (!c.found) {
      // A program that cannot be found fails with the single message spawn shell.
      EXPECT_EQ(pty.error().message(), "spawn shell") << c.what;
      continue;
    }
    EXPECT_NE(read_to_end(**pty).bytes.find(kConsoleReady), std::string::npos) << c.what;
  }
  // Only the shell's own PATH is searched.
  EXPECT_FALSE(Pty::spawn(80, 24, words({"quenlar-test-console"}), {{"PATH", dir_.string()}}));
}

TEST_F(WindowsPtyEnvironment, TheDefaultShellIsComSpec) {
  // With no command, the ComSpec entry names the shell, and the greeting shows that it got no
  // arguments.
  auto pty = Pty::spawn(80, 24, std::nullopt, {{"ComSpec", test_console()}});
  ASSERT_TRUE(pty.has_value()) << pty.error().chain_text();
  const std::string got = visible_text(read_until_text(**pty, kConsoleReady).bytes);
  EXPECT_NE(got.find("args:\r\nquenlar test console ready"), std::string::npos) << got;
  // An empty command also falls back to ComSpec, here given as lower-case comspec.
  auto empty_command = Pty::spawn(80, 24, std::vector<std::string>{}, {{"comspec", test_console()}});
  ASSERT_TRUE(empty_command.has_value()) << empty_command.error().chain_text();
  EXPECT_NE(read_until_text(**empty_command, kConsoleReady).bytes.find(kConsoleReady),
            std::string::npos);
}

TEST_F(WindowsPtyEnvironment, StartsInUserProfileWhenThatIsAFolder) {
  // This is a plain file to offer as USERPROFILE, which must not become the start folder.
  std::ofstream(dir_ / "file") << "x";
  const std::string here = fs::current_path().string();
  struct Case {
    std::string profile;
    std::string expected;
  };
  // Only a folder is used. A file or a missing path leaves the shell in this process's current
  // folder.
  const Case cases[] = {
      {dir_.string(), dir_.string()},
      {(dir_ / "file").string(), here},
      {(dir_ / "missing").string(), here},
  };
  for (const Case& c : cases) {
    auto pty = spawn_console({}, {{"USERPROFILE", c.profile}});
    ASSERT_TRUE(pty);
    const std::string got = ask(*pty, "cwd", "\r\n" + c.expected + "\r\n");
    EXPECT_TRUE(shows_after(got, "cwd", "\r\n" + c.expected + "\r\n")) << c.profile << ": " << got;
  }
}

}  // namespace
}  // namespace quenlar
