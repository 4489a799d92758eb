// The real binary serving a session over loopback to the test client: the
// first state with its size, typed commands and their output, roaming, a
// client that starts over, a client that falls deaf while a wide window fills,
// the endings (client shutdown, the shell's exit, the network time-out,
// Ctrl-C, SIGTERM) and hostile datagrams.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "src/common/version.hpp"
#include "tests/e2e/e2e_support.hpp"
#include "tests/e2e/full_width_rows.hpp"
#include "tests/e2e/session_client.hpp"
#include "tests/e2e/session_server.hpp"

namespace quenlar::e2e {
namespace {

using namespace std::chrono_literals;

// The shell of these sessions: plain, quick to start, with a prompt that
// cannot be mistaken for output.
const std::vector<std::string> kShell = {"/bin/sh"};
const EnvChanges kShellEnv = {{"PS1", "$ "}, {"ENV", std::nullopt}};

bool screen_has(const SessionClient& client, const std::string& text) {
  return screen_text(client.screen()).find(text) != std::string::npos;
}

// A session whose shell has started at 100 x 30 and shown its prompt.
struct Session {
  RunningServer server;
  std::optional<SessionClient> client;
  std::size_t redraws_at_start_over = 0;
  std::size_t updates_at_start_over = 0;

  explicit Session(EnvChanges env = kShellEnv, std::vector<std::string> command = kShell) {
    server = start_server(command, std::move(env));
    if (!server.started()) return;
    client.emplace(server.key, server.port, 100, 30);
    client->send_input(resize_to(100, 30));
  }
  bool ready() {
    return client && client->pump_until([&] { return screen_has(*client, "$"); }, 10s);
  }
  bool shows(const std::string& text, std::chrono::milliseconds timeout = 10s) {
    return client->pump_until([&] { return screen_has(*client, text); }, timeout);
  }
  void type(const std::string& keys) { client->send_input(keystroke(keys)); }
  // Scrollback for a client that starts over: 200 lines, most of them
  // scrolled off the screen.
  bool fill_history() {
    type("seq 1 200\r");
    return shows("200\n$");
  }
  // The client starts over with a new state numbering, as one that attached
  // anew; its first state carries `user_message`.
  void start_over(std::string user_message) {
    redraws_at_start_over = client->capabilities().size();
    updates_at_start_over = client->updates().size();
    client->jump_own_numbers(65536);
    client->send_input(std::move(user_message));
  }
  // Full redraws (each carries the capabilities) since the start over.
  std::size_t redraws_since_start_over() const {
    return client->capabilities().size() - redraws_at_start_over;
  }
  std::string updates_since_start_over() const {
    std::string text;
    for (std::size_t i = updates_at_start_over; i < client->updates().size(); ++i) {
      text += client->updates()[i];
    }
    return text;
  }
  // The scrollback replay has come: row 120 scrolled off long ago.
  bool replayed() const {
    return updates_since_start_over().find("\r\n120\r\n") != std::string::npos;
  }
  // The server's exit status, answering it until it ends.
  std::optional<int> exit_status(std::chrono::milliseconds timeout) {
    return client->answer_until_exit([&] { return server.exited(); }, timeout);
  }
};

TEST(Session, FirstStateGetsCapabilitiesAndTheShellRunsAtItsSize) {
  Session s;
  ASSERT_TRUE(s.ready()) << screen_text(s.client->screen()) << s.server.error_output();
  ASSERT_FALSE(s.client->capabilities().empty());
  const auto& words = s.client->capabilities().front();
  ASSERT_GE(words.size(), 2u);
  EXPECT_EQ(words[0], "quenlar");
  EXPECT_EQ(words[1], kVersion);
  s.type("stty size\r");
  EXPECT_TRUE(s.shows("30 100")) << screen_text(s.client->screen());
  s.type("echo hel''lo-typed\r");
  EXPECT_TRUE(s.shows("hello-typed")) << screen_text(s.client->screen());
  EXPECT_GE(s.client->last_echo().value_or(0), 2u);
}

TEST(Session, ClientThatRoamsIsFollowed) {
  Session s;
  ASSERT_TRUE(s.ready());
  s.client->rebind();
  s.type("echo after-''move\r");
  EXPECT_TRUE(s.shows("after-move")) << screen_text(s.client->screen());
}

TEST(Session, ClientThatStartsOverGetsAFullRedrawAndTheReplay) {
  Session s;
  ASSERT_TRUE(s.ready());
  ASSERT_TRUE(s.fill_history());
  // Without a size: the screen is drawn anew at once, and the replay waits
  // for the size.
  s.start_over("");
  ASSERT_TRUE(s.client->pump_until([&] { return s.redraws_since_start_over() == 1; }, 5s));
  EXPECT_TRUE(screen_has(*s.client, "200")) << screen_text(s.client->screen());
  EXPECT_FALSE(s.replayed());
  // The size comes: the newest history rows follow, with the capabilities.
  s.client->send_input(resize_to(100, 30));
  EXPECT_TRUE(s.client->pump_until([&] { return s.replayed(); }, 5s))
      << testing::PrintToString(s.updates_since_start_over());
  EXPECT_EQ(s.redraws_since_start_over(), 2u);
  EXPECT_TRUE(screen_has(*s.client, "200")) << screen_text(s.client->screen());
}

TEST(Session, ClientThatStartsOverWithItsSizeGetsTheReplayInOneRedraw) {
  Session s;
  ASSERT_TRUE(s.ready());
  ASSERT_TRUE(s.fill_history());
  // The first state carries the window size, as a client that attaches anew
  // sends it: the redraw brings the newest history rows along.
  s.start_over(resize_to(100, 30));
  ASSERT_TRUE(s.client->pump_until([&] { return s.replayed(); }, 5s))
      << testing::PrintToString(s.updates_since_start_over());
  EXPECT_EQ(s.redraws_since_start_over(), 1u);
  // No second full redraw follows when the replay's 2 s wait would have run out.
  s.client->pump_until([] { return false; }, 2500ms);
  EXPECT_EQ(s.redraws_since_start_over(), 1u);
  EXPECT_TRUE(screen_has(*s.client, "200")) << screen_text(s.client->screen());
}

// At 400 x 120 every state of full-width rows holds a grid of its own, so
// the states a deaf client leaves unacknowledged pass the frame budget within
// a fraction of a second and the server holds its frames. Heard again, it
// sends the newest screen, and the client catches up to it exactly.
TEST(Session, ClientDeafWhileAWideWindowFillsCatchesUpExactly) {
  RunningServer server = start_server(kShell, kShellEnv);
  ASSERT_TRUE(server.started()) << server.error_output();
  SessionClient client(server.key, server.port, 400, 120);
  client.limit_history(0);
  client.send_input(resize_to(400, 120));
  ASSERT_TRUE(client.pump_until([&] { return screen_has(client, "$"); }, 10s));
  client.send_input(keystroke(full_width_command(400, 2)));
  ASSERT_TRUE(client.pump_until([&] { return client.own_acked() == client.own_num(); }, 10s));
  std::this_thread::sleep_for(1s);  // not a wait for a condition: the deafness is the point
  ASSERT_TRUE(client.pump_until([&] { return rows_reading(client.screen(), kFullWidthMarker) == 1; }, 60s))
      << screen_text(client.screen()).substr(0, 2000);
  EXPECT_EQ(check_full_width_end(client.screen()), "");
}

TEST(Session, ClientShutdownEndsTheProcessWithStatusZero) {
  Session s;
  ASSERT_TRUE(s.ready());
  s.client->begin_shutdown();
  EXPECT_EQ(s.exit_status(5s), 0);
}

TEST(Session, ShellExitEndsWithTheShutdownStateAndStatusZero) {
  Session s;
  ASSERT_TRUE(s.ready());
  const auto typed = std::chrono::steady_clock::now();
  s.type("exit\r");
  EXPECT_EQ(s.exit_status(5s), 0);
  EXPECT_TRUE(s.client->saw_shutdown());
  EXPECT_LT(std::chrono::steady_clock::now() - typed, 2s);
}

TEST(Session, SilentClientEndsOnTheNetworkTimeOut) {
  EnvChanges env = kShellEnv;
  env["VIVO_SERVER_NETWORK_TMOUT"] = "1";
  Session s(env);
  ASSERT_TRUE(s.ready());
  const auto silent = std::chrono::steady_clock::now();
  EXPECT_EQ(s.server.wait(10s), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - silent, 900ms);
}

TEST(Session, SignalsEndTheSessionGracefully) {
  struct Case {
    const char* what;
    int signal;
    bool twice;
  };
  const Case cases[] = {{"SIGINT twice", SIGINT, true},
                        {"SIGTERM", SIGTERM, false},
                        {"SIGUSR1 without an idle time", SIGUSR1, false}};
  for (const Case& c : cases) {
    Session s;
    ASSERT_TRUE(s.ready()) << c.what;
    s.server.signal(c.signal);
    if (c.twice) s.server.signal(c.signal);
    EXPECT_EQ(s.exit_status(5s), 0) << c.what;
    EXPECT_TRUE(s.client->saw_shutdown()) << c.what;
  }
}

TEST(Session, SignalsThatLeaveTheSessionRunning) {
  struct Case {
    const char* what;
    int signal;
  };
  const Case cases[] = {{"SIGHUP", SIGHUP}, {"SIGUSR1 while the client is active", SIGUSR1}};
  for (const Case& c : cases) {
    EnvChanges env = kShellEnv;
    env["VIVO_SERVER_SIGNAL_TMOUT"] = "60";
    Session s(env);
    ASSERT_TRUE(s.ready()) << c.what;
    s.server.signal(c.signal);
    s.type("echo still-''serving\r");
    EXPECT_TRUE(s.shows("still-serving")) << c.what;
    EXPECT_FALSE(s.server.exited().has_value()) << c.what;
  }
}

TEST(Session, HostileDatagramsChangeNothing) {
  Session s;
  ASSERT_TRUE(s.ready());
  std::mt19937 random(7);
  const std::string wrong_key(16, '\x42');
  for (int i = 0; i < 200; ++i) {
    std::string junk(static_cast<std::size_t>(random() % 1300), '\0');
    for (char& byte : junk) byte = static_cast<char>(random());
    s.client->send_raw(junk);
    s.client->send_raw(seal(wrong_key, false, static_cast<std::uint64_t>(i), junk));
  }
  for (const std::string& old : s.client->sent_datagrams()) s.client->send_raw(old);
  s.type("echo still-''here\r");
  EXPECT_TRUE(s.shows("still-here")) << screen_text(s.client->screen());
  EXPECT_FALSE(s.server.exited().has_value());
}

}  // namespace
}  // namespace quenlar::e2e
