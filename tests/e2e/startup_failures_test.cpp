// Failures reported truthfully by the real binary: a command that cannot
// start, a bind address that does not resolve, and a time-out too large to
// count, which means "as long as possible", never "not at all".

#include <gtest/gtest.h>
#include <signal.h>

#include "tests/e2e/session_client.hpp"
#include "tests/e2e/session_server.hpp"

namespace quenlar::e2e {
namespace {

const std::vector<std::string> kLoopback = {"-p", "0", "-b", "127.0.0.1"};

bool screen_has(const SessionClient& client, const std::string& text) {
  return screen_text(client.screen()).find(text) != std::string::npos;
}

TEST(StartupFailure, CommandThatCannotStartEndsWithStatusOne) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    EnvChanges env;
    std::string err;  // after the announcement
  };
  const std::vector<std::string> missing = {"--", "/nonexistent/quenlar-test-command"};
  std::vector<std::string> foreground = {"--foreground"};
  foreground.insert(foreground.end(), kLoopback.begin(), kLoopback.end());
  foreground.insert(foreground.end(), missing.begin(), missing.end());
  std::vector<std::string> detached = kLoopback;
  detached.insert(detached.end(), missing.begin(), missing.end());
  const Case cases[] = {
      {"foreground", foreground, {},
       "Error: cannot start the command\n\nCaused by:\n    0: spawn shell\n"
       "    1: No such file or directory (os error 2)\n"},
      // Its standard error is the null device by now: only the status tells.
      {"session process", detached, {{"QUENLAR_DETACHED_CHILD", "1"}}, ""},
  };
  for (const Case& c : cases) {
    RunningServer server = start_announced(c.args, c.env);
    ASSERT_TRUE(server.started()) << c.what;
    SessionClient client(server.key, server.port);
    client.send_input(resize_to(80, 24));
    // The final exchange runs as for any end, and its state shows why.
    EXPECT_EQ(client.answer_until_exit([&] { return server.exited(); }, 10s), 1) << c.what;
    ASSERT_TRUE(client.shutdown_screen().has_value()) << c.what;
    const std::string shown = screen_text(*client.shutdown_screen());
    EXPECT_EQ(shown.rfind("quenlar: cannot start the command: spawn shell: No such file", 0), 0u)
        << c.what << "\n" << shown;
    std::string err;
    read_to_end(server.process.err.get(), err, 5s);
    if (c.err.empty()) {
      EXPECT_EQ(err, "") << c.what;
    } else {
      EXPECT_EQ(err, kBanner + c.err) << c.what;
    }
  }
}

TEST(StartupFailure, BindAddressThatDoesNotResolve) {
  // An empty label fails inside the resolver, without a query on the
  // network; the whole default port range is not tried name by name.
  const std::string report =
      "Error: cannot resolve bind address 999..1.1.1\n\nCaused by:\n    ";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--foreground", "-b", "999..1.1.1"},
        std::vector<std::string>{"new", "-b", "999..1.1.1"}}) {
    const auto run = run_quenlar(args, {}, 10s);
    EXPECT_EQ(run.status, 1) << args.front();
    EXPECT_EQ(run.out, "") << args.front();
    EXPECT_TRUE(run.err.starts_with(kBanner + report)) << run.err;
    EXPECT_EQ(run.err.find("no free UDP port"), std::string::npos) << run.err;
  }
}

TEST(StartupFailure, SignalTimeoutTooLargeToCountKeepsTheSession) {
  RunningServer server =
      start_server({"/bin/sh"}, {{"PS1", "$ "},
                                 {"ENV", std::nullopt},
                                 {"VIVO_SERVER_SIGNAL_TMOUT", "99999999999999999999"}});
  ASSERT_TRUE(server.started());
  SessionClient client(server.key, server.port);
  client.send_input(resize_to(80, 24));
  ASSERT_TRUE(client.pump_until([&] { return screen_has(client, "$"); }, 10s));
  // The client has not been silent for that long, so SIGUSR1 ends nothing.
  server.signal(SIGUSR1);
  client.send_input(keystroke("echo still-''serving\r"));
  EXPECT_TRUE(client.pump_until([&] { return screen_has(client, "still-serving"); }, 10s))
      << screen_text(client.screen());
  EXPECT_FALSE(server.exited().has_value());
}

}  // namespace
}  // namespace quenlar::e2e
