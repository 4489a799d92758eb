// `quenlar.exe new` under wine: the launching program relays the
// announcement and ends, and the detached session process then serves a
// client. The detached process leaves the launcher's process group (wine
// gives a detached program a unix session of its own), so it is found and
// ended by the test's marker.

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <regex>

#include "tests/e2e_windows/console_session.hpp"

namespace quenlar::e2e {
namespace {

// The processes of the test that run quenlar.exe.
std::vector<pid_t> marked_servers() {
  std::vector<pid_t> servers;
  for (const pid_t pid : marked_processes()) {
    if (proc_file(pid, "comm").starts_with("quenlar.exe")) servers.push_back(pid);
  }
  return servers;
}

TEST(DetachedSession, LauncherRelaysTheAnnouncementAndEndsAndTheSessionServes) {
  // The detached process may be left to the test: as a subreaper it takes
  // it in, and its end leaves no zombie to be mistaken for a server.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const StopMarkedOnLeave stop;
  std::vector<std::string> arguments = {"new", "-p", "0", "-b", "127.0.0.1", "--"};
  for (const std::string& word : console_command({"detached"})) arguments.push_back(word);
  Process launcher = spawn_program(under_wine(windows_binary(), arguments), wine_options({}));
  ASSERT_GT(launcher.pid, 0);
  std::string out;
  EXPECT_TRUE(read_to_end(launcher.out.get(), out, 60s)) << out;
  EXPECT_EQ(wait_exit(launcher.pid, 30s), 0);
  std::smatch announced;
  ASSERT_TRUE(std::regex_match(out, announced,
                               std::regex("VIVO CONNECT ([1-9][0-9]*) ([A-Za-z0-9+/]{22})\n")))
      << testing::PrintToString(out);
  // wine gives every program it starts the unix standard error of the one
  // that started it, for wine's own notes: the detached process holds the
  // launch's open, so its lines are read, not its end.
  EXPECT_EQ(read_line(launcher.err.get(), 10s), kBanner);
  EXPECT_TRUE(std::regex_match(read_line(launcher.err.get(), 10s),
                               std::regex("\\[quenlar detached, pid = [0-9]+\\]\n")));
  ASSERT_EQ(marked_servers().size(), 1u);

  SessionClient client(announced[2], static_cast<std::uint16_t>(std::stoi(announced[1])), 100, 30);
  client.send_input(resize_to(100, 30));
  ASSERT_TRUE(client.pump_until([&] { return rows_reading(client.screen(), "args: [detached]") == 1; }, 60s))
      << screen_text(client.screen());
  client.send_input(keystroke("echo from-the-detached-session\r"));
  EXPECT_TRUE(client.pump_until(
      [&] { return rows_reading(client.screen(), "from-the-detached-session") == 1; }, 20s))
      << screen_text(client.screen());

  // The client's shutdown ends the session.
  client.begin_shutdown();
  EXPECT_TRUE(client.pump_until([&] { return marked_servers().empty(); }, 20s));
}

}  // namespace
}  // namespace quenlar::e2e
