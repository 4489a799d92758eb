// The datagram path over the real transport with sealed datagrams: which
// datagrams are fresh, roaming and its immediate send, resync detection,
// the client's shutdown, and the debug line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/server/datagram_path.hpp"
#include "src/tests/server_fakes.hpp"
#include "src/tests/server_session_key.hpp"
#include "src/tests/test_pipe.hpp"
#include "vivo-core/tests/transport_harness.hpp"

namespace quenlar {
namespace {

using testing::client_datagrams;
using testing::client_instruction;
using testing::ClientSend;
using testing::ManualClock;
using testing::FakeSocket;
using testing::FakeTransport;
using testing::ipv4_peer;
using testing::test_key_text;

// One datagram of a client instruction.
std::string sealed(const Instruction& instruction, std::uint64_t seq,
                   Direction direction = Direction::FromClient) {
  // Sequence numbers and the second send field rise together here; the older-sequence case further
  // down sets them apart on purpose.
  auto datagrams = client_datagrams(instruction, ClientSend{seq, seq + 1, 0, kNoTimestamp, direction});
  // Every instruction in these tests fits one datagram; the check makes a split fail the calling
  // test.
  EXPECT_EQ(datagrams.size(), 1u);
  return datagrams.front();
}

// Records each hook the path calls, so tests can check what ran and with what arguments;
// client_input answers false once end_session is set, which the path turns into
// PathOutcome::SessionEnded.
struct RecordingHooks {
  int kills = 0;
  int resyncs = 0;
  std::vector<std::uint64_t> assumed;
  std::vector<Receipt> inputs;
  bool end_session = false;

  void kill_shell() { ++kills; }
  void after_receipt(std::uint64_t assumed_num) { assumed.push_back(assumed_num); }
  void resync() { ++resyncs; }
  bool client_input(const Receipt& receipt) {
    inputs.push_back(receipt);
    return !end_session;
  }
};

struct PathFixture {
  ManualClock clock;
  FakeSocket socket{clock};
  DebugLog log{false, kNoHandle};
  SessionIo io{socket, clock, 0, log};
  // The link starts with no client address; only a fresh datagram gives it one.
  ClientLink link{session_from_key(test_key_text()).value(), std::nullopt, 0};
  // Built from the same test key as the link, so datagrams sealed by client_datagrams open in
  // both.
  FakeTransport transport{Session(testing::test_key())};
  RecordingHooks hooks;

  PathFixture() {
    transport.ensure_codecs();
    transport.set_server_pacing(true);
    // With no minimum delay the transport's answer can go out within the same path call, which the
    // at-once send checks depend on.
    transport.set_min_delay(0);
  }
  // Successive calls share the fixture's link, transport, socket and hooks, so each test is a
  // sequence of datagrams against one session.
  PathOutcome take(const std::string& datagram, const PeerAddress& from) {
    return datagram_path(io, link, transport, datagram, from, hooks);
  }
};

const PeerAddress kHome = ipv4_peer("127.0.0.1", 4000);
const PeerAddress kAway = ipv4_peer("127.0.0.2", 4001);

// A datagram is fresh only if it is from the client, its tag checks and its sequence is strictly
// above the last fresh one: 5 and 6 pass, a second 6 and then 3 fail, and 7 passes at the end.
TEST(Freshness, SequenceDirectionAndTagDecide) {
  FreshnessGuard guard = session_from_key(test_key_text()).value();
  const Instruction ack = client_instruction(std::nullopt, std::nullopt, 0);
  std::string damaged = sealed(ack, 10);
  // Flipping one bit of the last byte breaks the tag; at sequence 10, above the last fresh 6, it
  // would otherwise be fresh.
  damaged.back() = static_cast<char>(damaged.back() ^ 1);
  struct Step {
    const char* what;
    std::string datagram;
    bool fresh;
  };
  const Step steps[] = {
      {"first", sealed(ack, 5), true},
      {"higher", sealed(ack, 6), true},
      {"equal", sealed(ack, 6), false},
      {"lower", sealed(ack, 3), false},
      {"server direction", sealed(ack, 9, Direction::FromServer), false},
      {"bad tag", damaged, false},
      {"27 bytes", sealed(ack, 11).substr(0, 27), false},
      {"above the last fresh one", sealed(ack, 7), true},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(accept_datagram(guard, step.datagram), step.fresh) << step.what;
  }
  // 7, not 9, 10 or 11: rejected datagrams leave last_seq where it was.
  EXPECT_EQ(guard.last_seq, 7u);
}

TEST(Freshness, KeyErrorsNameTheVariant) {
  EXPECT_EQ(session_from_key("not a key").error().chain_text(), "bad key: BadKey");
  EXPECT_EQ(bad_key_error(DecryptError::BadTag).chain_text(), "bad key: BadTag");
}

// The reply is stamped 500 ms, the same instant the datagram was taken, so nothing waited before
// sending.
TEST(DatagramPath, FirstFreshDatagramSetsTheClientAndIsAnsweredAtOnce) {
  PathFixture f;
  f.clock.set(millis(500));
  // An acknowledgement alone carries no client state, yet it is answered.
  EXPECT_EQ(f.take(sealed(client_instruction(std::nullopt, std::nullopt, 0), 1), kHome),
            PathOutcome::Continue);
  EXPECT_EQ(f.link.remote, kHome);
  EXPECT_EQ(f.link.last_fresh, millis(500));
  ASSERT_EQ(f.socket.sent().size(), 1u);
  EXPECT_EQ(f.socket.sent()[0].to, kHome);
  EXPECT_EQ(f.socket.sent()[0].at, millis(500));
}

TEST(DatagramPath, RoamingMovesTheClientAndSendsThereAtOnce) {
  PathFixture f;
  // Taken at clock 0, so this is the home address's first fresh datagram.
  f.take(sealed(client_instruction(0, 1, 0), 1), kHome);
  const std::size_t before = f.socket.sent().size();
  f.clock.set(millis(2000));
  EXPECT_EQ(f.take(sealed(client_instruction(1, 2, 0), 2), kAway), PathOutcome::Continue);
  EXPECT_EQ(f.link.remote, kAway);
  EXPECT_EQ(f.link.last_fresh, millis(2000));
  ASSERT_EQ(f.socket.sent().size(), before + 1);
  EXPECT_EQ(f.socket.sent().back().to, kAway);
  // From the same address again: no move, no extra send.
  f.take(sealed(client_instruction(2, 3, 0), 3), kAway);
  EXPECT_EQ(f.socket.sent().size(), before + 1);
}

TEST(DatagramPath, StaleDatagramsFromANewAddressMoveNothingButReachTheTransport) {
  PathFixture f;
  const std::string first = sealed(client_instruction(0, 1, 0), 10);
  f.take(first, kHome);
  const std::size_t sends = f.socket.sent().size();
  f.clock.set(millis(3000));

  // The same bytes again carry sequence 10, equal to the last fresh one, so they are not fresh and
  // do not move the client.
  EXPECT_EQ(f.take(first, kAway), PathOutcome::Continue);  // a replay
  // An older sequence number with a newer fragment id: the transport takes it.
  const std::string older =
      client_datagrams(client_instruction(1, 2, 0), ClientSend{4, 50}).front();
  EXPECT_EQ(f.take(older, kAway), PathOutcome::Continue);
  EXPECT_EQ(f.link.remote, kHome);
  // Still the 0 of the first take, not 3000: neither stale datagram refreshed the link.
  EXPECT_EQ(f.link.last_fresh, 0u);
  EXPECT_EQ(f.socket.sent().size(), sends);
  // The transport judged the older-sequence datagram by its own rules.
  EXPECT_EQ(f.transport.remote_num(), 2u);
}

// 27 bytes cannot be opened, so the pass ends before any hook, send or address change.
TEST(DatagramPath, DatagramTooShortToOpenEndsThePass) {
  PathFixture f;
  const std::string datagram = sealed(client_instruction(0, 1, 0), 1).substr(0, 27);
  EXPECT_EQ(f.take(datagram, kHome), PathOutcome::PassEnds);
  EXPECT_TRUE(f.hooks.inputs.empty());
  EXPECT_TRUE(f.hooks.assumed.empty());
  EXPECT_TRUE(f.socket.sent().empty());
  EXPECT_FALSE(f.link.remote.has_value());
}

TEST(DatagramPath, ResyncIsAJumpOfAtLeast65536) {
  struct Case {
    std::uint64_t jump;
    bool resync;
  };
  for (const Case c : {Case{65535, false}, Case{65536, true}, Case{1'000'000, true}}) {
    PathFixture f;
    f.take(sealed(client_instruction(0, 1, 0), 1), kHome);
    // The remote number goes from 1 to 1 + jump: 65535 lands on 65536, a gap of 65535 and no
    // resync, while 65536 lands on 65537, a gap of 65536 and a resync.
    f.take(sealed(client_instruction(1, 1 + c.jump, 0), 2), kHome);
    ASSERT_EQ(f.hooks.inputs.size(), 2u);
    EXPECT_EQ(f.hooks.inputs[1].resync, c.resync) << c.jump;
    EXPECT_EQ(f.hooks.resyncs, c.resync ? 1 : 0) << c.jump;
    EXPECT_EQ(f.hooks.inputs[1].remote_num_before, 1u);
  }
  // A move to the shutdown number is never a resync, and a fall from 70000 to 1 is not a jump
  // either.
  EXPECT_FALSE(is_resync(0, kShutdownNum));
  EXPECT_FALSE(is_resync(70000, 1));
}

TEST(DatagramPath, ClientInputSeesTheDiffAndCanEndTheSession) {
  PathFixture f;
  f.take(sealed(client_instruction(0, 1, 0, "keys"), 1), kHome);
  ASSERT_EQ(f.hooks.inputs.size(), 1u);
  EXPECT_EQ(f.hooks.inputs[0].output.remote_diff, "keys");
  EXPECT_TRUE(f.hooks.inputs[0].fresh);
  EXPECT_TRUE(f.hooks.inputs[0].moved);
  // The path reports assumed number 0 after this receipt.
  EXPECT_EQ(f.hooks.assumed, std::vector<std::uint64_t>{0});

  // A session that ends in the input step (the shell could not start) sends
  // nothing more from the path, not even to a new address.
  f.hooks.end_session = true;
  const std::size_t sends = f.socket.sent().size();
  // The address change would normally bring an at-once send; ending the session in the input step
  // suppresses it.
  EXPECT_EQ(f.take(sealed(client_instruction(1, 2, 0), 2), kAway), PathOutcome::SessionEnded);
  EXPECT_EQ(f.socket.sent().size(), sends);
}

TEST(DatagramPath, ClientShutdownIsAcknowledgedThreeTimesThenTheShellEnds) {
  PathFixture f;
  f.clock.set(millis(1000));
  int kills_at_last_send = -1;
  // Keeps the kill count seen at each send; after the last send it holds the count at that moment.
  f.socket.on_send = [&](const FakeSocket::Sent&) { kills_at_last_send = f.hooks.kills; };
  EXPECT_EQ(f.take(sealed(client_instruction(0, kShutdownNum, 0, "typed"), 1), kHome),
            PathOutcome::ClientShutdown);
  EXPECT_TRUE(f.hooks.inputs.empty());  // the keystrokes never reach the shell
  EXPECT_EQ(f.hooks.kills, 1);
  // 0 means the shell was killed only after all three acknowledgements went out.
  EXPECT_EQ(kills_at_last_send, 0);
  ASSERT_EQ(f.socket.sent().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& sent = f.socket.sent()[i];
    EXPECT_EQ(sent.to, kHome);
    // Sends at 1000, 1050 and 1100 ms: the path pauses 50 ms after each one.
    EXPECT_EQ(sent.at, millis(1000 + 50 * i));
    const auto opened = testing::open_send({sent.datagram});
    ASSERT_TRUE(opened.instruction.has_value());
    EXPECT_EQ(opened.instruction->ack_num, kShutdownNum);
  }
  // 1150, not 1100: the pause after the third send runs as well.
  EXPECT_EQ(f.clock.now(), millis(1150));
}

TEST(DatagramPath, DebugLineForEveryAcceptedDatagram) {
  auto pipe = testing::TestPipe::make();
  ASSERT_TRUE(pipe.read && pipe.write);
  PathFixture f;
  // The expected lines show io writing to the replaced log, so io sees this assignment made after
  // the fixture was built.
  f.log = DebugLog(true, pipe.write.get());
  const std::string datagram = sealed(client_instruction(0, 1, 0, "abc"), 1);
  f.take(datagram, kHome);
  f.take(datagram, kHome);
  f.take(datagram.substr(0, 20), kHome);  // rejected: no line
  const std::string size = std::to_string(datagram.size());
  // Both opened datagrams get a line, the repeat with fresh=false and host_bytes=0B because the
  // transport had already taken "abc"; the 20-byte one does not open and gets none.
  EXPECT_EQ(pipe.take_all(),
            "[srv] recv dg=" + size +
                "B from=127.0.0.1:4000 fresh=true host_bytes=3B recv_num=1 assumed=0 sent=0 "
                "shutdown=false\n"
                "[srv] recv dg=" + size +
                "B from=127.0.0.1:4000 fresh=false host_bytes=0B recv_num=1 assumed=0 sent=0 "
                "shutdown=false\n");
}

}  // namespace
}  // namespace quenlar
