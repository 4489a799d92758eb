// The server started the way a client's wrapper starts it: over a real SSH
// login to a private sshd on loopback, with and without a terminal for the
// login, and as `attach new`, the form of a wrapper whose server command is
// `quenlar attach` (with no detached session it starts one as `new` does).
// The login ends at once with the one announcement, a client reaches the
// announced session and its shell has the environment asked for, the
// session binds the address it was told to, and once the shell exits the
// detached session process is gone.

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <algorithm>
#include <iterator>
#include <regex>
#include <sstream>

#include "tests/e2e/e2e_support.hpp"
#include "tests/e2e/private_sshd.hpp"
#include "tests/e2e/startup_process.hpp"
#include "tests/e2e/temp_dir.hpp"

namespace quenlar::e2e {
namespace {

struct Login {
  const char* name;
  std::vector<std::string> ssh_options;
  std::vector<std::string> server_arguments;  // after the program's path
  std::string typed;                          // into the session's shell
  std::string shown;                          // the row that output ends with
  std::string bound_address;
};

// The lines of the output without the carriage returns a terminal adds.
std::vector<std::string> output_lines(std::string text) {
  std::erase(text, '\r');
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(SshLogin, StartsADetachedSessionAsAWrapperDoes) {
  if (const auto reason = PrivateSshd::why_not()) GTEST_SKIP() << *reason;
  // The session process outlives the login; as a subreaper the test becomes
  // its parent, can wait for it, and stops whatever is left when it leaves.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const StopChildrenOnLeave stop_children;
  const PrivateSshd sshd;
  ASSERT_TRUE(sshd.started()) << sshd.log();
  // The sessions keep their control sockets in a folder of this test's own,
  // so `attach` finds none of another test's sessions to resume.
  const TempDir runtime("quenlar-ssh-runtime");
  ASSERT_TRUE(runtime.made());

  const Login logins[] = {
      {"with a terminal, -s, 256 colours and a locale",
       {"-n", "-tt"},
       {"new", "-s", "-c", "256", "-l", "LANG=C.UTF-8"},
       "echo \"t=$TERM l=$LANG\"\r",
       "t=xterm-256color l=C.UTF-8",
       "127.0.0.1"},
      {"without a terminal", {"-n"}, {"new"}, "echo \"t=$TERM\"\r", "t=xterm", "0.0.0.0"},
      {"attach new, with no detached session",
       {"-n", "-tt"},
       {"attach", "new", "-s", "-c", "256", "-l", "LANG=C.UTF-8"},
       "echo \"t=$TERM l=$LANG\"\r",
       "t=xterm-256color l=C.UTF-8",
       "127.0.0.1"},
  };
  for (const auto& login : logins) {
    SCOPED_TRACE(login.name);
    std::vector<std::string> remote = {"env", "QUENLAR_RUNTIME_DIR=" + runtime.path().string(),
                                       binary_path()};
    remote.insert(remote.end(), login.server_arguments.begin(), login.server_arguments.end());
    const auto begin = std::chrono::steady_clock::now();
    const auto run = run_program(sshd.ssh_command(login.ssh_options, remote), {}, 3s);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
    ASSERT_EQ(run.status, 0) << run.out << run.err << sshd.log();

    // One announcement on the login's output; the launcher's notice names
    // the session process (on the terminal with the rest, or on standard
    // error without one).
    std::vector<std::string> announcements;
    std::ranges::copy_if(output_lines(run.out), std::back_inserter(announcements),
                         [](const auto& line) { return line.starts_with("VIVO CONNECT"); });
    ASSERT_EQ(announcements.size(), 1u) << run.out;
    std::smatch announced;
    ASSERT_TRUE(std::regex_match(announcements[0], announced,
                                 std::regex(R"(VIVO CONNECT ([1-9]\d*) ([A-Za-z0-9+/]{22}))")))
        << announcements[0];
    const auto port = static_cast<std::uint16_t>(std::stoi(announced[1]));
    std::smatch detached;
    const std::string notices = run.out + run.err;
    ASSERT_TRUE(std::regex_search(notices, detached, std::regex(R"(\[quenlar detached, pid = (\d+)\])")))
        << notices;
    const pid_t pid = static_cast<pid_t>(std::stol(detached[1]));
    ASSERT_TRUE(still_running(pid));
    EXPECT_EQ(udp_bound_address(port), login.bound_address);

    SessionClient client(announced[2], port);
    client.send_input(resize_to(80, 24));
    client.send_input(keystroke(login.typed));
    EXPECT_TRUE(
        client.pump_until([&] { return rows_ending_with(client.screen(), login.shown) == 1; }, 20s))
        << screen_text(client.screen());

    client.send_input(keystroke("exit\r"));
    EXPECT_EQ(client.answer_until_exit([&] { return wait_exit(pid, 0ms); }, 5s), 0)
        << screen_text(client.screen());
  }
}

}  // namespace
}  // namespace quenlar::e2e
