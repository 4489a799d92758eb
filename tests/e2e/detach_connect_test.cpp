// A detached session serves a client: after `quenlar new` has exited, a
// client reaches the session process at the announced port with the
// announced key and runs a command in its shell.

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

}  // namespace
}  // namespace quenlar::e2e
