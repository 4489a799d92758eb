// The final exchange against a scripted client: bounded by 3 s without one,
// over as soon as the shutdown state is acknowledged, following a client
// that moves while it runs.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "src/server/shutdown_exchange.hpp"
#include "src/tests/server_fakes.hpp"
#include "src/tests/server_session_key.hpp"

namespace quenlar {
namespace {

using testing::client_instruction;
using testing::FakeSocket;
using testing::ipv4_peer;
using testing::ManualClock;

// Two peers that differ in both address and port, so the tests can tell from each send's
// destination whether the exchange has followed a move.
const PeerAddress kHome = ipv4_peer("127.0.0.1", 4000);
const PeerAddress kAway = ipv4_peer("127.0.0.2", 4001);

// Members are built in declaration order, so the clock, socket and log already exist when io takes
// references to them; moving io above any of them would hand it unbuilt objects.
struct ExchangeFixture {
  ManualClock clock;
  FakeSocket socket{clock};
  DebugLog log{false, kNoHandle};
  SessionIo io{socket, clock, 0, log};
  ClientLink link;
  testing::FakeTransport transport{Session(testing::test_key())};
  std::array<char, kRecvBufferBytes> buffer{};

  // The link's freshness guard is built from the test key's text; `.value()` stops the fixture at
  // once if that text fails to parse.
  static FreshnessGuard guard() { return session_from_key(testing::test_key_text()).value(); }
  // The transport's codecs are readied in the constructor, before any test calls run.
  ExchangeFixture() : link{guard(), std::nullopt, 0} { transport.ensure_codecs(); }
  void run() { shutdown_exchange(io, link, transport, buffer); }
};

// A client datagram that acknowledges state number `ack` under sequence `seq`, with the
// instruction's two optional fields left unset.
std::string client_datagram(std::uint64_t ack, std::uint64_t seq) {
  return testing::client_datagram(client_instruction(std::nullopt, std::nullopt, ack), seq);
}

// True only when the datagram opens and holds an instruction whose new state is the shutdown
// number; a datagram that does not open gives false.
bool carries_shutdown(const std::string& datagram) {
  const auto opened = testing::open_send({datagram});
  return opened.instruction && opened.instruction->new_num == kShutdownNum;
}

TEST(ShutdownExchange, WithoutAClientSendsNothingAndEndsAfterThreeSeconds) {
  ExchangeFixture f;
  f.clock.set(millis(7000));
  f.run();
  EXPECT_TRUE(f.transport.shutting_down());
  EXPECT_TRUE(f.socket.sent().empty());
  // Started at 7 s, the exchange ends at 10 s, so the 3 s bound counts from where the clock stood
  // and not from zero.
  EXPECT_EQ(f.clock.now(), millis(10000));
  // 30 listens of 100 ms make up the 3000 ms bound.
  EXPECT_EQ(f.socket.receives(), 30u);  // one 100 ms listen per round
}

TEST(ShutdownExchange, EndsWhenTheClientAcknowledgesTheShutdownState) {
  ExchangeFixture f;
  f.link.remote = kHome;
  std::uint64_t seq = 1;
  // Every send must carry the shutdown state, whether or not it is answered.
  f.socket.on_send = [&](const FakeSocket::Sent& sent) {
    ASSERT_TRUE(carries_shutdown(sent.datagram));
    // The first send goes unanswered; the client acknowledges the second.
    if (f.socket.sent().size() == 2) {
      f.socket.deliver(client_datagram(kShutdownNum, seq++), kHome, sent.at + millis(30));
    }
  };
  f.run();
  ASSERT_EQ(f.socket.sent().size(), 2u);
  EXPECT_EQ(f.socket.sent()[1].at, millis(100));
  // The acknowledgement arrives 30 ms after the send at 100 ms, so the exchange ends at 130 ms
  // without waiting out the rest of that listen.
  EXPECT_EQ(f.clock.now(), millis(130));
  EXPECT_EQ(f.transport.assumed_num(), kShutdownNum);
}

TEST(ShutdownExchange, FollowsAFreshDatagramFromANewAddress) {
  ExchangeFixture f;
  f.link.remote = kHome;
  f.link.last_fresh = millis(5);
  const std::string moved = client_datagram(0, 7);
  // Sequence 7 is newer than anything seen so far, so this datagram from the other address moves
  // the link there.
  f.socket.deliver(moved, kAway, millis(40));
  f.socket.deliver(moved, kHome, millis(60));  // the same datagram again: not fresh
  f.socket.on_send = [&](const FakeSocket::Sent& sent) {
    // The fourth send, which is the third to the new address, is the one the client acknowledges,
    // and that reply ends the exchange.
    if (f.socket.sent().size() == 4) {
      f.socket.deliver(client_datagram(kShutdownNum, 8), kAway, sent.at + millis(10));
    }
  };
  f.run();
  ASSERT_EQ(f.socket.sent().size(), 4u);
  EXPECT_EQ(f.socket.sent()[0].to, kHome);
  EXPECT_EQ(f.socket.sent()[1].to, kAway);  // right after the move, not after 100 ms
  EXPECT_EQ(f.socket.sent()[1].at, millis(40));
  EXPECT_EQ(f.socket.sent()[2].to, kAway);
  EXPECT_EQ(f.socket.sent()[3].to, kAway);
  EXPECT_EQ(f.link.remote, kAway);
  EXPECT_EQ(f.link.last_fresh, millis(5));  // the exchange is no sign of life
}

TEST(ShutdownExchange, JunkAndStaleDatagramsCauseNoSends) {
  const std::string seen = client_datagram(0, 5);
  // One byte of the datagram is flipped, so it no longer opens as the client's.
  std::string wrong_key = client_datagram(0, 6);
  wrong_key[20] = static_cast<char>(wrong_key[20] ^ 0x55);
  struct Case {
    const char* what;
    std::string datagram;
    PeerAddress from;
  };
  const Case cases[] = {
      {"too short to open", std::string(40, 'j'), kAway},
      {"larger than the receive buffer", std::string(kRecvBufferBytes + 1, 'j'), kAway},
      {"under another key", wrong_key, kAway},
      {"the client's datagram again", seen, kHome},
      {"the client's datagram from elsewhere", seen, kAway},
  };
  // Each case gets a fresh fixture, so one flood cannot change the link seen by the next case.
  for (const Case& c : cases) {
    ExchangeFixture f;
    f.link.remote = kHome;
    // Accepting `seen` before the run makes every later copy of it stale, whichever address it
    // comes from.
    ASSERT_TRUE(accept_datagram(f.link.freshness, seen));
    // A flood: one every millisecond for the whole exchange.
    for (Instant at = millis(1); at <= seconds(3); at += millis(1)) {
      f.socket.deliver(c.datagram, c.from, at);
    }
    f.run();
    // A send at the start and after every 100 ms of listening, no more.
    ASSERT_EQ(f.socket.sent().size(), 30u) << c.what;
    for (std::size_t i = 0; i < f.socket.sent().size(); ++i) {
      // Send i falls at i × 100 ms, so the 30th falls at 2900 ms: the flood neither adds sends nor
      // moves them earlier.
      EXPECT_EQ(f.socket.sent()[i].at, millis(100 * i)) << c.what;
      EXPECT_EQ(f.socket.sent()[i].to, kHome) << c.what;
    }
  }
}

TEST(ShutdownExchange, SendThatWouldBlockIsRetriedNotLost) {
  ExchangeFixture f;
  f.link.remote = kHome;
  // The fake refuses the first two send attempts as would-block.
  f.socket.would_block = 2;
  f.socket.on_send = [&](const FakeSocket::Sent& sent) {
    f.socket.deliver(client_datagram(kShutdownNum, 1), kHome, sent.at);
  };
  f.run();
  // The exchange still records exactly one send, and the client answers that send at the same
  // instant.
  EXPECT_EQ(f.socket.sent().size(), 1u);
}

}  // namespace
}  // namespace quenlar
