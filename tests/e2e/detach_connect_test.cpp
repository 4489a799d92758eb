// A detached session serves a client: after `quenlar new` has exited, a
// client reaches the session process at the announced port with the
// announced key and runs a command in its shell. With -v the session keeps
// the launching command's standard error.

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <regex>

#include "tests/e2e/e2e_support.hpp"
#include "tests/e2e/startup_process.hpp"

namespace quenlar::e2e {
namespace {

TEST(DetachConnect, ClientRunsACommandInTheDetachedSession) {
  // The session process outlives the launcher; as a subreaper the test
  // becomes its parent and can wait for it by its pid.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  SpawnOptions options;
  options.env = {{"QUENLAR_DETACHED_CHILD", std::nullopt},
                 {"QUENLAR_FORCE_SPAWN_DETACH", std::nullopt},
                 {"SHELL", "/bin/sh"}};
  const auto begin = std::chrono::steady_clock::now();
  const auto run = run_quenlar({"new", "-p", "0", "-b", "127.0.0.1"}, options);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
  EXPECT_EQ(run.status, 0);
  std::smatch announced;
  ASSERT_TRUE(std::regex_match(run.out, announced,
                               std::regex(R"(VIVO CONNECT ([1-9]\d*) ([A-Za-z0-9+/]{22})\n)")))
      << run.out;
  ASSERT_TRUE(run.err.starts_with(kBanner)) << run.err;
  const std::string notice = run.err.substr(kBanner.size());
  std::smatch detached;
  ASSERT_TRUE(std::regex_match(notice, detached, std::regex(R"(\[quenlar detached, pid = (\d+)\]\n)")))
      << run.err;
  const pid_t pid = static_cast<pid_t>(std::stol(detached[1]));
  // Stop it by this pid whatever the checks below find.
  struct Stop {
    pid_t pid;
    bool reaped = false;
    ~Stop() {
      if (!reaped) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } stop{pid};
  ASSERT_TRUE(still_running(pid));  // alive after the launcher ended
  EXPECT_EQ(::getsid(pid), pid);

  SessionClient client(announced[2], static_cast<std::uint16_t>(std::stoi(announced[1])));
  client.send_input(resize_to(80, 24));
  client.send_input(keystroke("echo detached-$((20+3))\r"));
  ASSERT_TRUE(
      client.pump_until([&] { return rows_ending_with(client.screen(), "detached-23") == 1; }, 20s))
      << screen_text(client.screen());

  // SIGTERM ends the session like Ctrl-C: the final exchange tells the
  // client, which acknowledges, and the process exits with status 0.
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  std::optional<int> status;
  client.pump_until([&] { return (status = wait_exit(pid, 1ms)).has_value(); }, 10s);
  stop.reaped = status.has_value();
  EXPECT_TRUE(client.saw_shutdown());
  EXPECT_EQ(status, 0);
}

// With -v and QUENLAR_DEBUG the detached session's log reaches the standard
// error of the command that started it, after the announcement; once that
// reader has gone, the session goes on serving.
TEST(DetachConnect, VerboseKeepsTheStandardErrorOfTheLaunch) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  SpawnOptions options;
  options.env = {{"QUENLAR_DETACHED_CHILD", std::nullopt},
                 {"QUENLAR_FORCE_SPAWN_DETACH", std::nullopt},
                 {"QUENLAR_DEBUG", "1"},
                 {"SHELL", "/bin/sh"}};
  Process launch = spawn_quenlar({"new", "-v", "-p", "0", "-b", "127.0.0.1"}, options);
  ASSERT_GT(launch.pid, 0);
  std::string out;
  ASSERT_TRUE(read_to_end(launch.out.get(), out, 10s)) << out;
  EXPECT_EQ(wait_exit(launch.pid, 10s), 0);
  std::smatch announced;
  ASSERT_TRUE(std::regex_match(out, announced,
                               std::regex(R"(VIVO CONNECT ([1-9]\d*) ([A-Za-z0-9+/]{22})\n)")))
      << out;
  EXPECT_EQ(read_line(launch.err.get(), 5s), kBanner);
  std::smatch detached;
  const std::string notice = read_line(launch.err.get(), 5s);
  ASSERT_TRUE(std::regex_match(notice, detached, std::regex(R"(\[quenlar detached, pid = (\d+)\]\n)")))
      << notice;
  StopOnLeave stop(static_cast<pid_t>(std::stol(detached[1])));

  SessionClient client(announced[2], static_cast<std::uint16_t>(std::stoi(announced[1])));
  client.send_input(resize_to(80, 24));
  const std::string logged = read_line(launch.err.get(), 10s);
  EXPECT_TRUE(logged.starts_with("[srv] recv dg=")) << logged;

  launch.err.reset();  // the terminal of the launch goes away
  client.send_input(keystroke("echo still-$((20+3))\r"));
  EXPECT_TRUE(
      client.pump_until([&] { return rows_ending_with(client.screen(), "still-23") == 1; }, 20s))
      << screen_text(client.screen());
}

}  // namespace
}  // namespace quenlar::e2e
