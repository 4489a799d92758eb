#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vivo-core/tests/test_bytes.hpp"
#include "vivo-core/tests/transport_harness.hpp"

namespace quenlar {
namespace {

using testing::client_instruction;
using testing::FakeClock;
using testing::FakeState;
using testing::FakeTransport;
using testing::open_send;
using testing::ScriptedClient;
using testing::test_key;

// As the session loop sets it up.
FakeTransport paced_transport() {
  FakeTransport transport{Session(test_key())};
  transport.ensure_codecs();
  transport.set_server_pacing(true);
  transport.set_min_delay(0);
  return transport;
}

Instruction sent_instruction(const std::vector<std::string>& datagrams) {
  const auto opened = open_send(datagrams);
  EXPECT_TRUE(opened.instruction.has_value());
  return opened.instruction.value_or(Instruction{});
}

// Sends states 1..count, one send each.
void send_states(FakeTransport& transport, std::uint64_t count, FakeClock& clock) {
  for (std::uint64_t g = 1; g <= count; ++g) {
    transport.set_current_state(FakeState(g, 0));
    transport.make_datagrams(clock.advance(1));
  }
}

TEST(TransportRecv, RejectsOnlyTruncatedAndIgnoresWhatDoesNotOpen) {
  FakeTransport transport = paced_transport();
  ScriptedClient client;
  EXPECT_EQ(transport.recv(std::string(27, 'x'), 0).error(), DecryptError::Truncated);
  EXPECT_EQ(transport.recv(std::string(28, 'x'), 0), TransportOutput{});  // BadTag

  // Our own direction: no effect at all, not even on the estimate.
  const auto own = testing::client_datagrams(client_instruction(0, 1, 0, "k"),
                                             {0, 1, 0, 0, Direction::FromServer});
  EXPECT_EQ(transport.recv(own[0], 100), TransportOutput{});
  EXPECT_EQ(transport.remote_num(), 0u);
  EXPECT_FALSE(transport.round_trip().has_value());
  EXPECT_EQ(transport.next_send_time(), std::nullopt);

  // A damaged datagram of the client's: nothing either.
  auto damaged = testing::client_datagrams(client_instruction(0, 1, 0, "k"))[0];
  damaged[20] = static_cast<char>(damaged[20] ^ 4);
  EXPECT_EQ(transport.recv(damaged, 100), TransportOutput{});
  EXPECT_EQ(transport.remote_num(), 0u);
}

TEST(TransportRecv, AcceptsClientStatesThatBuildOnTheOneItHolds) {
  FakeTransport transport = paced_transport();
  ScriptedClient client;
  struct Step {
    const char* name;
    std::optional<std::uint64_t> old_num;
    std::optional<std::uint64_t> new_num;
    std::optional<std::string> diff;
    std::string remote_diff;
    std::uint64_t remote_num;
    bool peer_shutdown;
  };
  const Step steps[] = {
      {"0 to 1 at remote 0", 0, 1, "a", "a", 1, false},
      {"absent old_num counts as 0", std::nullopt, 2, "b", "", 1, false},
      {"1 to 2", 1, 2, "c", "c", 2, false},
      {"from a base this side does not hold", 1, 3, "d", "", 2, false},
      {"an old state", 1, 2, "e", "", 2, false},
      {"absent new_num", 2, std::nullopt, "f", "", 2, false},
      {"without a diff", 2, 3, std::nullopt, "", 3, false},
      {"shutdown whatever its old_num", 17, kShutdownNum, "bye", "bye", kShutdownNum, true},
      {"shutdown again", 0, kShutdownNum, std::nullopt, "", kShutdownNum, true},
      {"nothing after the shutdown", kShutdownNum, 5, "g", "", kShutdownNum, false},
  };
  for (const Step& step : steps) {
    const auto output =
        client.send(transport, client_instruction(step.old_num, step.new_num, 0, step.diff), 10);
    ASSERT_TRUE(output.has_value()) << step.name;
    EXPECT_EQ(output->remote_diff, step.remote_diff) << step.name;
    EXPECT_EQ(output->peer_shutdown, step.peer_shutdown) << step.name;
    EXPECT_TRUE(output->datagrams.empty()) << step.name;
    EXPECT_EQ(transport.remote_num(), step.remote_num) << step.name;
  }
  EXPECT_TRUE(transport.peer_shutdown());
}

TEST(TransportRecv, TheSameInstructionTwiceIsTakenOnce) {
  FakeTransport transport = paced_transport();
  const auto datagrams = testing::client_datagrams(client_instruction(0, 1, 0, "keys"));
  EXPECT_EQ(transport.recv(datagrams[0], 5)->remote_diff, "keys");
  EXPECT_EQ(transport.recv(datagrams[0], 6)->remote_diff, "");
  EXPECT_EQ(transport.remote_num(), 1u);
}

TEST(TransportRecv, AcknowledgementsTrimTheSentStates) {
  FakeClock clock;
  FakeTransport transport = paced_transport();
  ScriptedClient client;
  send_states(transport, 6, clock);
  struct Step {
    std::uint64_t ack;
    std::uint64_t assumed;
    std::uint64_t base;  // throwaway_num: the number of the front state
    std::optional<std::string> diff;
  };
  const Step steps[] = {
      {3, 3, 3, "3.0>6.0|"},
      {5, 5, 5, "5.0>6.0|"},  // states 3, 4, 5, 6 leave 5 and 6
      {2, 5, 5, "5.0>6.0|"},  // an older acknowledgement changes nothing
      {6, 6, 6, std::nullopt},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(client.ack(transport, step.ack, clock.advance(1)).has_value());
    EXPECT_EQ(transport.assumed_num(), step.assumed);
    const Instruction sent = sent_instruction(transport.make_datagrams(clock.advance(1)));
    EXPECT_EQ(sent.old_num, step.assumed) << step.ack;
    EXPECT_EQ(sent.throwaway_num, step.base) << step.ack;
    EXPECT_EQ(sent.new_num, 6u) << step.ack;
    EXPECT_EQ(sent.diff, step.diff) << step.ack;
  }
}

TEST(TransportRecv, AcknowledgementAheadOfTheNewestStateKeepsOneState) {
  FakeClock clock;
  FakeTransport transport = paced_transport();
  ScriptedClient client;
  send_states(transport, 4, clock);
  client.ack(transport, 3, clock.advance(1));
  client.ack(transport, 9, clock.advance(1));  // states 3 and 4 leave only 4
  EXPECT_EQ(transport.assumed_num(), 9u);
  EXPECT_EQ(transport.newest_sent_num(), 4u);
  // The raw difference would wrap; the count saturates at 0.
  EXPECT_EQ(transport.unacknowledged_count(), 0u);
  const Instruction sent = sent_instruction(transport.make_datagrams(clock.advance(1)));
  EXPECT_EQ(sent.throwaway_num, 4u);
  EXPECT_EQ(sent.diff, std::nullopt);
  transport.set_current_state(FakeState(5, 0));
  EXPECT_EQ(sent_instruction(transport.make_datagrams(clock.advance(1))).diff, "4.0>5.0|");
  EXPECT_EQ(transport.unacknowledged_count(), 0u);
}

// What the states a client has not acknowledged hold: each snapshot's bytes
// once, a copy with a raised echo number adding nothing beside its original,
// but keeping the original's bytes once the original has gone.
TEST(TransportRecv, UnacknowledgedBytesCountEachSnapshotOnce) {
  FakeClock clock;
  FakeTransport transport = paced_transport();
  ScriptedClient client;
  // States 1 to 4: generation 1, its echo copy, generations 2 and 3.
  for (const FakeState& state : {FakeState(1, 0, 0, 100), FakeState(1, 1, 0, 100), FakeState(2, 1, 0, 20),
                                 FakeState(3, 1, 0, 3)}) {
    transport.set_current_state(state);
    transport.make_datagrams(clock.advance(1));
  }
  struct Step {
    std::uint64_t ack;
    std::uint64_t unacknowledged;
    std::uint64_t sent;  // the base of the diffs included
  };
  const Step steps[] = {
      {0, 123, 123},
      {1, 23, 123},  // the copy stands next to its original, the base
      {2, 23, 123},  // the copy is the base: it holds its original's bytes
      {3, 3, 23},
      {4, 0, 3},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(client.ack(transport, step.ack, clock.advance(1)).has_value());
    EXPECT_EQ(transport.unacknowledged_bytes(), step.unacknowledged) << step.ack;
    EXPECT_EQ(transport.sent_bytes(), step.sent) << step.ack;
  }
}

// A new current state is made after the one it replaces has gone, unless
// that one was sent: what only an unsent state held counts as new again.
TEST(TransportSend, ReplacingTheCurrentStateLetsGoOfAnUnsentOneFirst) {
  FakeClock clock;
  FakeTransport transport = paced_transport();
  send_states(transport, 2, clock);
  transport.set_current_state(FakeState(3, 0));  // never sent
  std::uint64_t current_while_made = 0;
  transport.replace_current_state([&] {
    current_while_made = transport.current_state().generation();
    return FakeState(4, 0);
  });
  EXPECT_EQ(current_while_made, 2u) << "the newest sent state stands in";
  EXPECT_EQ(transport.current_state().generation(), 4u);
  EXPECT_EQ(sent_instruction(transport.make_datagrams(clock.advance(1))).diff, "0.0>4.0|");
}

TEST(TransportRecv, TimestampsFeedTheEstimateAndTheReply) {
  FakeTransport transport = paced_transport();
  ScriptedClient client;
  // No reply: the estimate stays empty, but the timestamp is saved.
  client.send(transport, client_instruction(0, 1, 0), 1000, 65000, kNoTimestamp);
  EXPECT_FALSE(transport.round_trip().has_value());
  struct Reply {
    std::uint64_t at;
    std::uint16_t timestamp_reply;
  };
  for (const Reply& r : {Reply{1600, 64}, Reply{1999, 463}, Reply{2000, kNoTimestamp}}) {
    const auto opened = open_send(transport.make_datagrams(r.at));
    EXPECT_EQ(opened.packets.at(0).timestamp, wire_timestamp(r.at));
    EXPECT_EQ(opened.packets.at(0).timestamp_reply, r.timestamp_reply) << r.at;
  }
  // A reply to our 2000 arriving at 2080: the first sample sets the estimate.
  client.send(transport, client_instruction(1, 2, 0), 2080, 7, wire_timestamp(2000));
  EXPECT_EQ(transport.round_trip(), (RoundTrip{80, 40}));
  // The newest datagram's timestamp replaces the saved one.
  EXPECT_EQ(open_send(transport.make_datagrams(2100)).packets.at(0).timestamp_reply, 27);
}

TEST(TransportRecv, ClientHeardAgainAfterTenSecondsOfSilenceGetsItsStatesAtOnce) {
  for (const std::uint64_t silence : {9999u, 10000u}) {
    FakeTransport transport = paced_transport();
    ScriptedClient client;
    client.send(transport, client_instruction(0, 1, 0), 0);
    transport.set_current_state(FakeState(1, 0));
    transport.make_datagrams(0);
    transport.make_datagrams(9500);  // unacknowledged, resent
    client.send(transport, client_instruction(1, 1, 0), silence);
    // Returned: at once (the time it was heard); otherwise the time-out after 9500.
    EXPECT_EQ(transport.next_send_time(), silence == 10000 ? 10000u : 10500u) << silence;
  }
}

TEST(TransportRecv, OnlyANewerDatagramDrivesTheTimers) {
  struct Case {
    const char* what;
    std::uint64_t seq;  // the first datagram had 10
    bool fresh;
  };
  const Case cases[] = {
      {"newer", 11, true},
      {"replayed", 10, false},
      {"older", 9, false},
  };
  for (const Case& c : cases) {
    FakeTransport transport = paced_transport();
    transport.set_current_state(FakeState(1, 0));
    transport.make_datagrams(0);
    // A reply to the send at 0 arriving at 100: the estimate is 100/50.
    const auto first = testing::client_datagrams(client_instruction(0, 1, 0),
                                                 {10, 1, 5000, wire_timestamp(0)});
    ASSERT_TRUE(transport.recv(first[0], 100).has_value());
    ASSERT_EQ(transport.round_trip(), (RoundTrip{100, 50}));
    transport.make_datagrams(10150);  // state 1 still unacknowledged

    // More than 10 s after the first: a reply to 10190, a sample of 10 ms.
    const auto next = testing::client_datagrams(client_instruction(std::nullopt, std::nullopt, 0),
                                                {c.seq, 2, 7000, wire_timestamp(10190)});
    ASSERT_TRUE(transport.recv(next[0], 10200).has_value()) << c.what;
    if (c.fresh) {
      EXPECT_EQ(transport.round_trip(), next_round_trip(RoundTrip{100, 50}, 10)) << c.what;
      // Heard again after a silence: the unacknowledged state goes out at once.
      EXPECT_EQ(transport.next_send_time(), 10200u) << c.what;
      EXPECT_EQ(open_send(transport.make_datagrams(10300)).packets.at(0).timestamp_reply, 7100)
          << c.what;
    } else {
      EXPECT_EQ(transport.round_trip(), (RoundTrip{100, 50})) << c.what;
      // Still silent since 100: only the keep-alive is due.
      EXPECT_EQ(transport.next_send_time(), 10150u + kKeepAliveInterval) << c.what;
      // The saved timestamp is the first one's, held too long to echo.
      EXPECT_EQ(open_send(transport.make_datagrams(10300)).packets.at(0).timestamp_reply,
                kNoTimestamp)
          << c.what;
    }

    // Acknowledgements and client states count whatever the sequence number.
    const auto late = testing::client_datagrams(client_instruction(1, 2, 1, "k"),
                                                {9, 3, 0, kNoTimestamp});
    const auto output = transport.recv(late[0], 10400);
    ASSERT_TRUE(output.has_value()) << c.what;
    EXPECT_EQ(output->remote_diff, "k") << c.what;
    EXPECT_EQ(transport.remote_num(), 2u) << c.what;
    EXPECT_EQ(transport.assumed_num(), 1u) << c.what;
  }
}

TEST(TransportSend, NothingIsDueUntilAStateChangesOrArrives) {
  FakeTransport transport = paced_transport();
  EXPECT_EQ(transport.next_send_time(), std::nullopt);
  EXPECT_TRUE(transport.poll_send(500).datagrams.empty());
  ScriptedClient client;
  client.send(transport, client_instruction(0, 1, 0, "k"), 700);
  EXPECT_EQ(transport.next_send_time(), 0u);  // at once
  const Instruction sent = sent_instruction(transport.poll_send(700).datagrams);
  // Version 2, old 0, new 0, ack 1, throwaway 0, no diff.
  EXPECT_EQ(sent, client_instruction(0, 0, 1));
  // Nothing new: the next send is the keep-alive.
  EXPECT_EQ(transport.next_send_time(), 3700u);
  EXPECT_TRUE(transport.poll_send(3699).datagrams.empty());
  EXPECT_EQ(transport.poll_send(3700).datagrams.size(), 1u);
}

TEST(TransportSend, ChangesArePacedByTheSendInterval) {
  struct Case {
    std::uint64_t change_seen;
    std::uint64_t min_delay;
    std::uint64_t due;
  };
  const Case cases[] = {
      {1005, 0, 1020},  // one interval after the last send
      {1040, 0, 1040},  // at once
      {1040, 8, 1048},  // but never sooner than min_delay after the change was seen
  };
  for (const Case& c : cases) {
    FakeTransport transport = paced_transport();
    transport.set_min_delay(c.min_delay);
    ScriptedClient client;
    client.send(transport, client_instruction(0, 1, 0), 1000);
    ASSERT_EQ(transport.poll_send(1000).datagrams.size(), 1u);
    transport.set_current_state(FakeState(1, 0));
    const auto at_sight = transport.poll_send(c.change_seen).datagrams;
    if (c.due == c.change_seen) {
      EXPECT_EQ(sent_instruction(at_sight).new_num, 1u);
      continue;
    }
    EXPECT_TRUE(at_sight.empty()) << c.change_seen;
    EXPECT_EQ(transport.next_send_time(), c.due) << c.change_seen;
    EXPECT_TRUE(transport.poll_send(c.due - 1).datagrams.empty());
    EXPECT_EQ(sent_instruction(transport.poll_send(c.due).datagrams).new_num, 1u);
  }
}

TEST(TransportSend, AcceptedStatesAreAcknowledgedWithin100Ms) {
  struct Case {
    bool shutting_down;
    bool changed;
    std::uint64_t due;
    std::uint64_t sent_at;
    std::uint64_t next;  // after that send
  };
  const Case cases[] = {
      {false, false, 2100, 2100, 5100},  // 100 ms after it was accepted; then the keep-alive
      {true, false, 1020, 2000, 5000},   // 20 ms after the last send while shutting down
      // A change not yet seen by poll_send counts from the last send: a data
      // send carries the acknowledgement first; then comes the state's time-out.
      {false, true, 1020, 2000, 3000},
  };
  for (const Case& c : cases) {
    FakeTransport transport = paced_transport();
    ScriptedClient client;
    client.send(transport, client_instruction(0, 1, 0), 1000);
    transport.poll_send(1000);
    if (c.shutting_down) transport.begin_shutdown();
    client.send(transport, client_instruction(1, 2, 0), 2000);
    if (c.changed) transport.set_current_state(FakeState(1, 0));
    EXPECT_EQ(transport.next_send_time(), c.due);
    if (c.sent_at > 2000) {
      EXPECT_TRUE(transport.poll_send(c.sent_at - 1).datagrams.empty());
    }
    const Instruction sent = sent_instruction(transport.poll_send(c.sent_at).datagrams);
    EXPECT_EQ(sent.ack_num, 2u);
    EXPECT_EQ(transport.next_send_time(), c.next);
  }
}

TEST(TransportSend, UnacknowledgedStatesAreRetransmittedUntilTheClientFallsSilent) {
  FakeTransport transport = paced_transport();
  ScriptedClient client;
  // A reply 100 ms old: srtt 100 and rttvar 50, so the time-out is 300.
  client.send(transport, client_instruction(0, 1, 0), 0, 0, wire_timestamp(-100));
  ASSERT_EQ(transport.round_trip(), (RoundTrip{100, 50}));
  transport.set_current_state(FakeState(1, 0));
  transport.make_datagrams(1000);
  EXPECT_EQ(transport.next_send_time(), 1300u);
  EXPECT_TRUE(transport.poll_send(1299).datagrams.empty());
  const auto resend = open_send(transport.poll_send(1300).datagrams);
  EXPECT_EQ(resend.instruction->new_num, 1u);
  // Heard last at 0: a time-out at or past 10,000 is dropped for the keep-alive.
  transport.make_datagrams(9800);
  EXPECT_EQ(transport.next_send_time(), 12800u);
}

TEST(TransportSend, ANewerAcknowledgedBaseGoesOutWithinAnInterval) {
  FakeClock clock{1000};
  FakeTransport transport = paced_transport();
  ScriptedClient client;
  send_states(transport, 3, clock);  // last send at 1003, nothing acknowledged
  client.ack(transport, 2, 1010);
  // Retransmission at 1003 + 1000 would be later; the new base goes out one interval on.
  EXPECT_EQ(transport.next_send_time(), 1023u);
  const Instruction sent = sent_instruction(transport.poll_send(1023).datagrams);
  EXPECT_EQ(sent.old_num, 2u);
  EXPECT_EQ(sent.diff, "2.0>3.0|");
}

TEST(TransportSend, AResendKeepsItsIdWithTheNextSequenceNumbers) {
  FakeTransport transport = paced_transport();
  // Bulk that does not compress: the instruction needs three fragments.
  transport.set_current_state(FakeState(1, 0, 3000));
  const auto first = open_send(transport.make_datagrams(50));
  const auto again = open_send(transport.make_datagrams(60));
  ASSERT_EQ(first.packets.size(), 3u);
  ASSERT_EQ(again.packets.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(first.packets[i].seq, i);
    EXPECT_EQ(again.packets[i].seq, 3 + i);
    EXPECT_EQ(first.fragment_ids[i], 1u);
    EXPECT_EQ(again.fragment_ids[i], 1u);
    EXPECT_EQ(first.packets[i].direction, Direction::FromServer);
  }
  EXPECT_EQ(first.instruction, again.instruction);
  EXPECT_EQ(again.instruction->new_num, 1u);
  // Any change of the instruction gives the next id.
  ScriptedClient client;
  client.send(transport, client_instruction(0, 1, 1), 70);
  EXPECT_EQ(open_send(transport.make_datagrams(80)).fragment_ids.at(0), 2u);
}

TEST(TransportSend, DatagramsStayWithinTheLargestSize) {
  FakeTransport transport = paced_transport();
  transport.set_current_state(FakeState(1, 0, 20000));
  const auto datagrams = transport.make_datagrams(0);
  ASSERT_GT(datagrams.size(), 10u);
  for (const std::string& datagram : datagrams) EXPECT_LE(datagram.size(), 1238u);
}

TEST(TransportSend, ShuttingDownSendsTheShutdownNumber) {
  FakeTransport transport = paced_transport();
  transport.begin_shutdown();
  transport.set_current_state(FakeState(1, 0));
  const Instruction sent = sent_instruction(transport.make_datagrams(5));
  EXPECT_EQ(sent.new_num, 18446744073709551615u);
  EXPECT_EQ(transport.newest_sent_num(), 1u);  // the state itself gets its ordinary number
  EXPECT_EQ(sent.diff, "0.0>1.0|");
  ScriptedClient client;
  client.ack(transport, kShutdownNum, 30);
  EXPECT_EQ(transport.assumed_num(), kShutdownNum);
  EXPECT_EQ(transport.unacknowledged_count(), 0u);
}

TEST(TransportSend, EchoNumberAloneIsAChange) {
  FakeTransport transport = paced_transport();
  transport.set_current_state(FakeState(0, 4));
  EXPECT_EQ(transport.next_send_time(), 0u);
  EXPECT_EQ(sent_instruction(transport.poll_send(0).datagrams).diff, "0.0>0.4|");
  // The same numbers again are the same state, whatever else differs: only
  // the time-out of the unacknowledged state 1 is pending.
  transport.set_current_state(FakeState(0, 4, 100));
  EXPECT_EQ(transport.next_send_time(), 1000u);
  EXPECT_EQ(transport.newest_sent_num(), 1u);
}

TEST(TransportSend, WithoutServerPacingSimplerTimersApply) {
  FakeTransport transport{Session(test_key())};
  transport.set_current_state(FakeState(1, 0));
  EXPECT_EQ(transport.poll_send(100).datagrams.size(), 1u);  // first send at once
  EXPECT_EQ(transport.next_send_time(), 1100u);  // unacknowledged: the time-out
  transport.set_current_state(FakeState(2, 0));
  EXPECT_EQ(transport.next_send_time(), 120u);
  EXPECT_TRUE(transport.poll_send(119).datagrams.empty());
  EXPECT_EQ(transport.poll_send(120).datagrams.size(), 1u);
  ScriptedClient client;
  client.ack(transport, 2, 130);
  EXPECT_EQ(transport.next_send_time(), 3120u);
  EXPECT_TRUE(transport.poll_send(3119).datagrams.empty());
  EXPECT_EQ(transport.poll_send(3120).datagrams.size(), 1u);
}

}  // namespace
}  // namespace quenlar
