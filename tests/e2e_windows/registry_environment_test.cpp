// The shell's base environment comes from the registry as it is when the
// shell starts, which is when the first datagram of a client arrives: the
// system's values, then the user's, which win; expandable values expanded;
// the user's PATH after the system's; never the system's USERNAME. wine
// merges the registry into every program it starts, so the values are added
// after the server has started, where only the shell's start can read them.
// ComSpec names the default shell, and the shell starts in USERPROFILE.
//
// The values reach every program wine starts meanwhile, and two of them are
// the shared names PATH and USERNAME: these cases run alone (the Windows
// build's registration runs every Registry* case so).

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/e2e_windows/console_session.hpp"
#include "tests/e2e_windows/wine_registry.hpp"

namespace quenlar::e2e {
namespace {

// A name of this test program's own.
std::string own_name(const std::string& stem) { return stem + "_" + std::to_string(::getpid()); }

TEST(RegistryEnvironment, ValuesAddedAfterTheServerStartedReachTheShell) {
  std::vector<std::string> arguments = foreground_arguments(console_command());
  RunningServer server = start_wine_announced(arguments, {});
  ASSERT_TRUE(server.started()) << server.error_output();

  const std::string system_only = own_name("QUENLAR_SYSTEM_ONLY");
  const std::string both = own_name("QUENLAR_BOTH");
  const std::string expanded = own_name("QUENLAR_EXPANDED");
  const std::string user_folder = "Z:\\" + own_name("quenlar-user-path");
  const RegistryValue values[] = {
      {kSystemEnvironmentKey, system_only, "from-system"},
      {kSystemEnvironmentKey, both, "from-system"},
      {kUserEnvironmentKey, both, "from-user"},
      {kUserEnvironmentKey, expanded, "%SystemRoot%\\expanded", "REG_EXPAND_SZ"},
      {kSystemEnvironmentKey, "USERNAME", "system-user"},
      {kUserEnvironmentKey, "PATH", user_folder},
  };
  for (const RegistryValue& value : values) ASSERT_TRUE(value.added()) << value.error();

  // The shell starts now, wide enough for PATH on one row.
  ConsoleSession s(std::move(server), 250, 30);
  ASSERT_TRUE(s.ready()) << s.shown();
  EXPECT_EQ(s.env_value(system_only), "from-system") << s.screen();
  EXPECT_EQ(s.env_value(both), "from-user") << s.screen();
  const auto system_root = s.env_value("SystemRoot");
  ASSERT_TRUE(system_root) << s.screen();
  EXPECT_EQ(s.env_value(expanded), *system_root + "\\expanded") << s.screen();
  const auto user = s.env_value("USERNAME");
  EXPECT_NE(user, "system-user") << s.screen();
  const auto path = s.env_value("PATH");
  ASSERT_TRUE(path) << s.screen();
  EXPECT_TRUE(path->ends_with(";" + user_folder)) << *path;
  EXPECT_TRUE(path->starts_with(*system_root)) << *path;
}

// wine sets a program's ComSpec from the registry, so the user's key names
// the console for the server; USERPROFILE is wine's own profile folder.
TEST(RegistryEnvironment, ComSpecIsTheDefaultShellAndUserProfileItsFolder) {
  const RegistryValue comspec(kUserEnvironmentKey, "ComSpec", windows_path(test_console()));
  ASSERT_TRUE(comspec.added()) << comspec.error();
  ConsoleSession s(start_wine_server({}, {}));
  ASSERT_TRUE(s.ready()) << s.shown();
  const auto profile = s.env_value("USERPROFILE");
  ASSERT_TRUE(profile) << s.screen();
  // The server runs in the test's folder, a folder of drive Z:.
  EXPECT_FALSE(profile->starts_with("Z:")) << *profile;
  EXPECT_TRUE(s.answers("cwd", *profile)) << s.screen();
}

}  // namespace
}  // namespace quenlar::e2e
