#pragma once
// Datagrams that are not the client's own fresh traffic reach a running
// server: random bytes of every size class, datagrams sealed with another
// key or under the server's own direction, and replays of what the client
// sent, from another address and from the client's. None of them may stop
// the server, type anything, move the client's address, or keep the real
// client from getting correct screens afterwards.
//
// The cases take the program they drive as their parameter: a test program
// includes this header once and instantiates HostileDatagrams with its own
// (tests/e2e/served_program.hpp).

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/e2e/e2e_support.hpp"
#include "tests/e2e/served_program.hpp"
#include "tests/e2e/session_server.hpp"

namespace quenlar::e2e {

// The cases, run on the program the instantiation names.
class HostileDatagrams : public ::testing::TestWithParam<ServedProgram> {
 protected:
  RunningServer start(const std::vector<std::string>& command, EnvChanges env = {}) const {
    return GetParam().start(command, std::move(env));
  }
  const std::vector<std::string>& shell() const { return GetParam().shell; }
};

namespace hostile {

inline std::string random_bytes(std::mt19937_64& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

// A plaintext shaped like the client's: a timestamp, no timestamp reply,
// then fragment-like bytes.
inline std::string client_like_plaintext(std::mt19937_64& random) {
  return std::string("\x00\x10\xff\xff", 4) + random_bytes(random, 10 + random() % 100);
}

TEST_P(HostileDatagrams, ChangeNothingAndNeverStopTheServer) {
  RunningServer server = start(shell());
  ASSERT_TRUE(server.started());
  SessionClient client(server.key, server.port);
  client.send_input(resize_to(80, 24));
  client.send_input(keystroke("echo mark-2\r"));
  ASSERT_TRUE(client.pump_until([&] { return rows_printing(client.screen(), "mark-2") == 1; }, 20s))
      << screen_text(client.screen());

  const std::string key = key_bytes(server.key);
  std::mt19937_64 random(20261215);
  const std::string other_key = random_bytes(random, 16);
  // The largest sequence number a direction can carry: if such a datagram
  // were taken as fresh, every later datagram of the real client would be
  // stale and the session would be lost.
  const std::uint64_t top_seq = (std::uint64_t{1} << 63) - 1;
  const LoopbackSocket stranger;
  const auto send_all = [&](const LoopbackSocket& from) {
    // Random bytes: empty, shorter than any sealed datagram, around the
    // smallest valid size, ordinary sizes, and larger than the server's
    // receive buffer.
    for (const std::size_t size : {0, 1, 23, 24, 27, 28, 29, 100, 1400, 4095, 4096, 4097, 9000}) {
      from.send_to(server.port, random_bytes(random, size));
    }
    for (int i = 0; i < 300; ++i) from.send_to(server.port, random_bytes(random, random() % 1500));
    for (const std::uint64_t seq : {std::uint64_t{0}, std::uint64_t{1} << 32, top_seq}) {
      from.send_to(server.port, seal(other_key, false, seq, client_like_plaintext(random)));
      from.send_to(server.port, seal(key, true, seq, client_like_plaintext(random)));
    }
    // The client's own datagrams again, twice over.
    for (int round = 0; round < 2; ++round) {
      for (const std::string& datagram : client.sent_datagrams())
        from.send_to(server.port, datagram);
    }
  };
  send_all(stranger);
  for (const std::string& datagram : client.sent_datagrams()) client.send_raw(datagram);

  // The real client still works: a new command runs and shows, and the
  // replayed keystrokes were not typed a second time.
  client.send_input(keystroke("echo after-12\r"));
  ASSERT_TRUE(client.pump_until([&] { return rows_printing(client.screen(), "after-12") == 1; }, 20s))
      << screen_text(client.screen());
  EXPECT_EQ(rows_printing(client.screen(), "mark-2"), 1) << screen_text(client.screen());
  // The server answers the first fresh datagram from a new address at once;
  // none of the stranger's may have moved it there.
  EXPECT_EQ(stranger.drain(), 0);
  EXPECT_TRUE(still_running(server.process.pid));

  // A second round, whose replays now hold the later datagrams too, then a
  // clean end.
  send_all(stranger);
  client.send_input(keystroke("echo again-10\r"));
  ASSERT_TRUE(client.pump_until([&] { return rows_printing(client.screen(), "again-10") == 1; }, 20s))
      << screen_text(client.screen());
  EXPECT_EQ(rows_printing(client.screen(), "after-12"), 1) << screen_text(client.screen());
  EXPECT_EQ(stranger.drain(), 0);
  EXPECT_TRUE(still_running(server.process.pid));
  client.begin_shutdown();
  std::optional<int> status;
  client.pump_until([&] { return (status = server.wait(1ms)).has_value(); }, 10s);
  EXPECT_EQ(status, 0);
}

// Sends `junk` from the stranger every `period` until the server has ended
// or the time is up; the server's exit status when it ended.
inline std::optional<int> junk_until_exit(RunningServer& server, const LoopbackSocket& stranger,
                                          const std::string& junk,
                                          std::chrono::milliseconds period,
                                          std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (const auto status = server.exited()) return status;
    stranger.send_to(server.port, junk);
    std::this_thread::sleep_for(period);
  }
  return std::nullopt;
}

TEST_P(HostileDatagrams, JunkDoesNotKeepASessionWithoutAClientAlive) {
  RunningServer server = start(shell());
  ASSERT_TRUE(server.started());
  const auto start = std::chrono::steady_clock::now();
  // Short datagrams, more often than the idle session's once-a-second timer.
  const LoopbackSocket stranger;
  EXPECT_EQ(junk_until_exit(server, stranger, std::string(10, 'j'), 400ms, 75s), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 59s);
}

TEST_P(HostileDatagrams, JunkDoesNotKeepASilentClientAlive) {
  RunningServer server = start(shell(), {{"VIVO_SERVER_NETWORK_TMOUT", "1"}});
  ASSERT_TRUE(server.started());
  SessionClient client(server.key, server.port);
  client.send_input(resize_to(80, 24));
  ASSERT_TRUE(client.pump_until([&] { return client.own_acked() == 1; }, 10s));
  // From now on the client is silent; the network time-out and the final
  // exchange end the session.
  const auto silent = std::chrono::steady_clock::now();
  const LoopbackSocket stranger;
  EXPECT_EQ(junk_until_exit(server, stranger, std::string(10, 'j'), 50ms, 20s), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - silent, 900ms);
}

TEST_P(HostileDatagrams, JunkDuringTheFinalExchangeCausesNoSends) {
  RunningServer server = start(GetParam().brief_command);
  ASSERT_TRUE(server.started());
  // The relay counts what the server sends to the client.
  CountingRelay relay(server.port);
  SessionClient client(server.key, relay.port());
  client.send_input(resize_to(80, 24));
  ASSERT_TRUE(client.pump_until([&] { return client.own_acked() == 1; }, 10s));
  // The client is silent from here, so the exchange after the command's end
  // runs its full 3 s under a flood of 40-byte junk.
  const std::uint64_t before = relay.server_datagrams();
  const LoopbackSocket stranger;
  const std::string junk(40, 'j');
  std::optional<int> status;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!(status = server.exited()) && std::chrono::steady_clock::now() < deadline) {
    for (int i = 0; i < 5; ++i) stranger.send_to(server.port, junk);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(status, 0);
  // The exchange sends every 100 ms (30 times in its 3 s) and the session
  // before it a few acknowledgements and keep-alives; a send per datagram of
  // the flood would be thousands.
  EXPECT_LE(relay.server_datagrams() - before, 45u);
  EXPECT_EQ(stranger.drain(), 0);
}

}  // namespace hostile
}  // namespace quenlar::e2e
