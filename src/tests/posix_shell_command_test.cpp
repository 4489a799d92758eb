// The shell's command, program and start directory as POSIX finds them: the
// default shell, the PATH lookup and HOME.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "src/pty/posix_shell_command.hpp"

namespace quenlar {
namespace {

namespace fs = std::filesystem;

// Each case runs shell_command on an optional word list, the shell's environment pairs and a login
// shell, then checks the program and argv it returns. A non-empty word list runs as given, with
// its first word as the program and SHELL ignored. A missing or empty list picks a default shell:
// a non-empty SHELL first, then the login value, then /bin/sh.
TEST(PtyShellEnvironment, ChoosesTheCommand) {
  using Words = std::optional<std::vector<std::string>>;
  struct Case {
    const char* name;
    Words command;
    EnvPairs env;
    // The shell taken when SHELL is missing or empty, as the case names read it, from the password
    // database.
    std::optional<std::string> login;
    ShellCommand expected;
  };
  // A default shell gets a single argv word: a dash before the part after the last slash. So
  // "/usr/bin/fish" gives "-fish". A bare "zsh" stays the program as written and gives "-zsh".
  const Case cases[] = {
      {"given words run as given",
       Words{{"ls", "-l"}},
       {{"SHELL", "/bin/zsh"}},
       "/bin/bash",
       {"ls", {"ls", "-l"}}},
      {"SHELL of the shell's environment, as a login shell",
       std::nullopt,
       {{"SHELL", "/usr/bin/fish"}},
       "/bin/bash",
       {"/usr/bin/fish", {"-fish"}}},
      {"an empty command list is the default shell",
       Words{std::vector<std::string>{}},
       {{"SHELL", "/bin/dash"}},
       std::nullopt,
       {"/bin/dash", {"-dash"}}},
      {"without SHELL the password database",
       std::nullopt,
       {},
       "/bin/bash",
       {"/bin/bash", {"-bash"}}},
      {"an empty SHELL counts as unset",
       std::nullopt,
       {{"SHELL", ""}},
       "/bin/bash",
       {"/bin/bash", {"-bash"}}},
      {"nothing known: /bin/sh", std::nullopt, {}, std::nullopt, {"/bin/sh", {"-sh"}}},
      {"a bare shell name keeps its name",
       std::nullopt,
       {{"SHELL", "zsh"}},
       std::nullopt,
       {"zsh", {"-zsh"}}},
  };
  for (const Case& c : cases) {
    const ShellCommand got = shell_command(c.command, c.env, c.login);
    EXPECT_EQ(got.program, c.expected.program) << c.name;
    EXPECT_EQ(got.argv, c.expected.argv) << c.name;
  }
}

// Builds a tree under the temp directory, named by the process id. It holds a/plain (not
// executable), a/tool (a directory), b/plain and b/tool (executable) and a b/tool.d directory.
// TearDown removes the whole tree.
class PtyProgramLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("quenlar-lookup-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "a");
    fs::create_directories(root_ / "b");
    fs::create_directories(root_ / "b" / "tool.d");
    make_file(root_ / "a" / "plain", 0644);  // not executable
    make_file(root_ / "b" / "plain", 0755);
    make_file(root_ / "b" / "tool", 0755);
    fs::create_directories(root_ / "a" / "tool");  // a directory of the same name
  }
  void TearDown() override { fs::remove_all(root_); }

  // chmod sets the mode exactly, since umask does not apply to it. The script line only gives the
  // file some content.
  static void make_file(const fs::path& path, mode_t mode) {
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), mode);
  }

  fs::path root_;
};

// With PATH "a:b", "plain" in a is passed over for lacking execute permission and the one in b is
// returned. The same happens for the directory a/tool. With PATH "a" alone, the error is
// "Permission denied", not "not found". A name containing a slash comes back unchecked. The
// variable name is matched exactly, so "path" is ignored.
TEST_F(PtyProgramLookup, FindsProgramsAlongTheShellsPath) {
  const std::string a = (root_ / "a").string();
  const std::string b = (root_ / "b").string();
  const std::string path = a + ":" + b;
  struct Case {
    const char* name;
    std::string program;
    EnvPairs env;
    // When empty, the lookup must fail and its chain text must equal `error` exactly.
    std::optional<std::string> found;  // none: the error text below
    const char* error;
  };
  const Case cases[] = {
      {"first executable file wins, non-executable and directories passed over",
       "plain",
       {{"PATH", path}},
       b + "/plain",
       ""},
      {"a directory of the name is no program", "tool", {{"PATH", path}}, b + "/tool", ""},
      {"only a non-executable file",
       "plain",
       {{"PATH", a}},
       std::nullopt,
       "Permission denied (os error 13)"},
      {"not found",
       "no-such-program",
       {{"PATH", path}},
       std::nullopt,
       "No such file or directory (os error 2)"},
      {"a name with a slash is used as given", "/nowhere/x", {{"PATH", path}}, "/nowhere/x", ""},
      {"an empty name",
       "",
       {{"PATH", path}},
       std::nullopt,
       "No such file or directory (os error 2)"},
      {"the name is exact, PATH too",
       "plain",
       {{"path", path}, {"PATH", "/nonexistent"}},
       std::nullopt,
       "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    const auto got = find_program(c.program, c.env);
    if (c.found) {
      ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().chain_text();
      EXPECT_EQ(*got, *c.found) << c.name;
    } else {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error().chain_text(), c.error) << c.name;
    }
  }
}

// The working directory changes between calls, so each result must already be absolute when it is
// returned. The trailing empty entry in "/nonexistent:" stands for the current directory. "b" as a
// PATH entry and "b/tool" as a name resolve against root_. Results are normalized before comparing
// because they may hold "." or "b/" segments.
TEST_F(PtyProgramLookup, RelativeResultsAreMadeAbsolute) {
  const fs::path before = fs::current_path();
  fs::current_path(root_ / "b");
  const auto empty_entry = find_program("tool", {{"PATH", "/nonexistent:"}});
  fs::current_path(root_);
  const auto relative_entry = find_program("tool", {{"PATH", "b"}});
  const auto relative_name = find_program("b/tool", {});
  // Restored before the assertions, so a failing ASSERT cannot leave the process inside the tree
  // that TearDown deletes.
  fs::current_path(before);
  const std::string expected = root_.string() + "/b/tool";
  for (const auto* got : {&empty_entry, &relative_entry, &relative_name}) {
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ(fs::path(**got).lexically_normal(), fs::path(expected));
  }
}

// HOME is used only when it names an existing directory. A regular file, a missing path, an empty
// value or no HOME at all gives nullopt.
TEST_F(PtyProgramLookup, StartsInHomeWhenItIsADirectory) {
  EXPECT_EQ(start_directory({{"HOME", root_.string()}}), root_.string());
  EXPECT_EQ(start_directory({{"HOME", (root_ / "b" / "tool").string()}}), std::nullopt);
  EXPECT_EQ(start_directory({{"HOME", (root_ / "missing").string()}}), std::nullopt);
  EXPECT_EQ(start_directory({{"HOME", ""}}), std::nullopt);
  EXPECT_EQ(start_directory({}), std::nullopt);
}

}  // namespace
}  // namespace quenlar
