/*
 * End-to-end checks of the quenlar program on Linux: runs are spawned with chosen arguments and
 * environment, and their standard output, standard error, exit status and held UDP port are
 * checked. announced_port parses the announcement line, hold_port probes whether a loopback UDP
 * port is free by binding it, and hold_run takes a run of consecutive ports so the port search
 * finds none free. kSessionProcess is the environment of a session process, whose standard handles
 * are expected on the null device once it has announced.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <random>
#include <regex>

#include "tests/e2e/startup_process.hpp"

namespace quenlar::e2e {
namespace {

// Port digits are group 1, then a 22-character key from the base64 alphabet and a newline;
// regex_match needs the whole string to match, so any other output makes the parse fail.
const std::regex kAnnouncement(R"(VIVO CONNECT (\d+) [A-Za-z0-9+/]{22}\n)");


int announced_port(const std::string& line) {
  std::smatch match;
  // Returns -1 when the text is not exactly one announcement, so callers check for a value above
  // 0.
  if (!std::regex_match(line, match, kAnnouncement)) return -1;
  return std::stoi(match[1]);
}

// A UDP socket bound to the port on the loopback address of the family.
UniqueFd hold_port(int family, int port) {
  // SOCK_CLOEXEC keeps the held socket from being inherited by quenlar processes spawned later.
  UniqueFd socket(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof(sockaddr_in);
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    v6->sin6_addr = in6addr_loopback;
    length = sizeof(sockaddr_in6);
  }
  // A failed socket or bind gives an empty UniqueFd, which tests false: the port is taken or the
  // family is unavailable.
  if (!socket || ::bind(socket.get(), reinterpret_cast<sockaddr*>(&storage), length) != 0) {
    return {};
  }
  return socket;
}

const SpawnOptions kSessionProcess{{{"QUENLAR_DETACHED_CHILD", "1"},
                                    {"QUENLAR_FORCE_SPAWN_DETACH", "1"}}};

TEST(SessionProcess, AnnouncesThenReleasesItsStandardHandles) {
  Process process = spawn_quenlar({"new", "-p", "0", "-b", "127.0.0.1"}, kSessionProcess);
  ASSERT_GT(process.pid, 0);
  std::string out;
  std::string err;
  const auto begin = std::chrono::steady_clock::now();
  // Both pipes must reach end of file within 2 seconds, well inside the 5s read limit: the session
  // process lets go of its standard output and error right after announcing while it keeps
  // running.
  EXPECT_TRUE(read_to_end(process.out.get(), out, 5s));
  EXPECT_TRUE(read_to_end(process.err.get(), err, 5s));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
  const int port = announced_port(out);
  EXPECT_GT(port, 0) << out;
  EXPECT_EQ(err, "");  // a session process writes no banner

  // Still serving: alive, the port held, standard handles on the null device.
  EXPECT_EQ(wait_exit(process.pid, 0ms), std::nullopt);
  // Binding the announced port must fail while the live server holds it.
  EXPECT_FALSE(hold_port(AF_INET, port));
  EXPECT_EQ(standard_targets(process.pid),
            (std::vector<std::string>{"/dev/null", "/dev/null", "/dev/null"}));

  ::kill(process.pid, SIGTERM);
  EXPECT_EQ(wait_exit(process.pid, 10s), 0);
}

TEST(SessionProcess, TwoRunsGiveDifferentKeys) {
  SpawnOptions options = kSessionProcess;
  options.env["VIVO_SERVER_NETWORK_TMOUT"] = "1";
  const auto first = run_quenlar({"-p", "0", "-b", "127.0.0.1"}, options);
  const auto second = run_quenlar({"-p", "0", "-b", "127.0.0.1"}, options);
  ASSERT_GT(announced_port(first.out), 0) << first.out;
  ASSERT_GT(announced_port(second.out), 0) << second.out;
  // Compares the text from the last space on, the key and its newline, so only the keys must
  // differ, not the ports.
  EXPECT_NE(first.out.substr(first.out.rfind(' ')), second.out.substr(second.out.rfind(' ')));
  EXPECT_EQ(first.status, 0);
}

TEST(SessionProcess, BracketedIpv6Address) {
  // Binding port 0 on ::1 probes for IPv6 loopback without needing any particular port to be free.
  if (!hold_port(AF_INET6, 0)) GTEST_SKIP() << "no IPv6 loopback";
  Process process = spawn_quenlar({"-p", "0", "-b", "[::1]"}, kSessionProcess);
  ASSERT_GT(process.pid, 0);
  const int port = announced_port(read_line(process.out.get(), 5s));
  EXPECT_GT(port, 0);
  EXPECT_FALSE(hold_port(AF_INET6, port));
  ::kill(process.pid, SIGTERM);
  EXPECT_EQ(wait_exit(process.pid, 10s), 0);
}

TEST(ForegroundRun, KeepsItsStandardHandlesAndWritesTheBanner) {
  Process process = spawn_quenlar({"--foreground", "-p", "0", "-b", "127.0.0.1"},
                                  {{{"QUENLAR_DETACHED_CHILD", std::nullopt}}});
  ASSERT_GT(process.pid, 0);
  EXPECT_EQ(read_line(process.err.get(), 5s), kBanner);
  EXPECT_GT(announced_port(read_line(process.out.get(), 5s)), 0);
  const auto targets = standard_targets(process.pid);
  // Standard output and error stay the spawn's pipes; standard input, index 0, is not checked.
  EXPECT_TRUE(targets[1].starts_with("pipe:")) << targets[1];
  EXPECT_TRUE(targets[2].starts_with("pipe:")) << targets[2];
  ::kill(process.pid, SIGINT);
  EXPECT_EQ(wait_exit(process.pid, 10s), 0);
}

TEST(ForegroundRun, WarningsInOrder) {
  SpawnOptions options;
  options.env = {{"QUENLAR_DETACHED_CHILD", "0"},
                 {"VIVO_SERVER_NETWORK_TMOUT", "1"},
                 {"SSH_CONNECTION", "nonsense"},
                 {"QUENLAR_FG", "bad-fg"},
                 {"QUENLAR_BG", "#000000"},
                 {"QUENLAR_CURSOR", " bad cursor "},
                 {"QUENLAR_SCROLLBACK", "7000"},
                 {"QUENLAR_SCROLLBACK_REPLAY", "-1"}};
  const auto run = run_quenlar(
      {"--foreground", "-x", "-s", "new", "-p", "0", "-b", "127.0.0.1", "-s"}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_GT(announced_port(run.out), 0) << run.out;
  // The arguments' warnings come first, then -s once though it is given twice, then the variables;
  // QUENLAR_BG holds a valid value and gives no line.
  EXPECT_EQ(run.err,
            kBanner +
                "quenlar: ignoring unknown argument: -x\n"
                "quenlar: ignoring unknown argument: new\n"
                "quenlar: -s: SSH_CONNECTION is unset or unparseable; binding 127.0.0.1 instead\n"
                "quenlar: QUENLAR_FG=bad-fg is not #RRGGBB or rgb:R/G/B; ignored\n"
                "quenlar: QUENLAR_CURSOR= bad cursor  is not #RRGGBB or rgb:R/G/B; ignored\n"
                "quenlar: QUENLAR_SCROLLBACK_REPLAY=-1 is not a number of rows or on/off; ignored\n"
                "quenlar: QUENLAR_SCROLLBACK=7000 is over the 5000 row maximum; keeping 5000\n");
}

TEST(ForegroundRun, BindAddressFromSshConnection) {
  SpawnOptions options;
  options.env = {{"VIVO_SERVER_NETWORK_TMOUT", "1"},
                 {"SSH_CONNECTION", "10.1.2.3 50000 127.0.0.1 22"}};
  const auto run = run_quenlar({"--foreground", "-p", "0", "-b", "10.9.9.9", "-s"}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_GT(announced_port(run.out), 0) << run.out << run.err;  // 10.9.9.9 would not bind
  EXPECT_EQ(run.err, kBanner);
}

// Consecutive loopback ports, all held by the test.
std::vector<UniqueFd> hold_run(int count, int& first) {
  // Each of up to 100 attempts picks a random base in 20000..60000 and binds count ports from it;
  // a run with any taken port is dropped, its sockets closed. With count 2 and base 41000, ports
  // 41000 and 41001 are held.
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> base(20000, 60000);
  for (int attempt = 0; attempt < 100; ++attempt) {
    first = base(random);
    std::vector<UniqueFd> held;
    for (int i = 0; i < count; ++i) {
      if (UniqueFd socket = hold_port(AF_INET, first + i)) held.push_back(std::move(socket));
    }
    if (static_cast<int>(held.size()) == count) return held;
  }
  return {};
}

TEST(PortSearch, AllPortsHeld) {
  int first = 0;
  const auto held = hold_run(2, first);
  ASSERT_EQ(held.size(), 2u);
  // Written first:last, for example 41000:41001, the form the error message repeats.
  const std::string range = std::to_string(first) + ":" + std::to_string(first + 1);
  const std::string error = "Error: no free UDP port on 127.0.0.1 in " + range + "\n";
  struct Case {
    std::vector<std::string> args;
    SpawnOptions options;
    std::string err;
  };
  const Case cases[] = {
      {{"-p", range, "-b", "127.0.0.1"}, kSessionProcess, error},
      {{"--foreground", "-p", range, "-b", "127.0.0.1"}, {}, kBanner + error},
      // The launching process relays the report and passes the status on.
      {{"new", "-p", range, "-b", "127.0.0.1"}, {}, kBanner + error},
  };
  for (const auto& c : cases) {
    const auto run = run_quenlar(c.args, c.options);
    // c.args[0] labels a failed check with the case's first argument.
    EXPECT_EQ(run.status, 1) << c.args[0];
    EXPECT_EQ(run.out, "") << c.args[0];
    EXPECT_EQ(run.err, c.err) << c.args[0];
  }
}

TEST(PortSearch, HeldTopPortEndsWithTheError) {
  // 65535 is the top port, so the search has no higher port to move to, and its one-port range
  // prints as 65535:65535.
  const UniqueFd held = hold_port(AF_INET, 65535);
  if (!held) GTEST_SKIP() << "port 65535 is in use elsewhere";
  const auto run = run_quenlar({"-p", "65535", "-b", "127.0.0.1"}, kSessionProcess, 10s);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: no free UDP port on 127.0.0.1 in 65535:65535\n");
}

}  // namespace
}  // namespace quenlar::e2e
