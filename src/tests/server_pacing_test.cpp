// Frame pacing, the room for another frame, the synchronized-output hold, the
// echo deadline, the wait of a pass, the shell-output drain and when freed
// memory goes back, as decisions over a hand-moved clock.

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "src/server/frame_pacing.hpp"
#include "src/server/freed_memory.hpp"
#include "src/server/pass_wait.hpp"
#include "src/server/shell_output.hpp"
#include "src/state/snapshot.hpp"
#include "src/state/terminal.hpp"

namespace quenlar {
namespace {

constexpr std::optional<Instant> kNever = std::nullopt;

TEST(FrameDue, EveryEightMillisecondsWithoutSynchronizedOutput) {
  struct Case {
    std::optional<Instant> last_frame;
    Instant now;
    bool due;
  };
  const Case cases[] = {
      {kNever, 0, true},  // no frame yet
      {millis(100), millis(107), false},
      {millis(100), millis(107) + 999, false},
      {millis(100), millis(108), true},
      {millis(100), millis(500), true},
  };
  for (const Case& c : cases) {
    FramePacing pacing;
    bool sync_output = false;
    EXPECT_EQ(frame_due(pacing, c.last_frame, sync_output, c.now), c.due) << c.now;
    EXPECT_FALSE(pacing.hold_start.has_value());
  }
}

TEST(FrameDue, SynchronizedOutputIsHeldAtMost150Milliseconds) {
  FramePacing pacing;
  bool sync_output = true;
  const std::optional<Instant> last = millis(0);
  EXPECT_FALSE(frame_due(pacing, last, sync_output, millis(1000)));  // the hold starts
  EXPECT_EQ(pacing.hold_start, millis(1000));
  EXPECT_FALSE(frame_due(pacing, last, sync_output, millis(1149)));
  EXPECT_TRUE(sync_output);
  EXPECT_TRUE(frame_due(pacing, last, sync_output, millis(1150)));
  EXPECT_FALSE(sync_output);  // switched off in the screen
  EXPECT_FALSE(pacing.hold_start.has_value());
}

TEST(FrameDue, UpdateEndedByTheShellIsSentAtOnce) {
  FramePacing pacing;
  bool sync_output = true;
  const std::optional<Instant> last = millis(1000);
  EXPECT_FALSE(frame_due(pacing, last, sync_output, millis(1000)));
  sync_output = false;  // the shell ended its update
  EXPECT_TRUE(frame_due(pacing, last, sync_output, millis(1001)));  // within 8 ms of the last
  EXPECT_FALSE(pacing.hold_start.has_value());
}

// Room for one more state: fewer than 64 unacknowledged, and what they added
// within the budget. Either rule alone holds the frames.
TEST(FrameRoom, StatesAndBytesBothLeaveRoom) {
  struct Case {
    Backlog backlog;
    bool room;
  };
  const Case cases[] = {
      {{0, 0}, true},
      {{63, kUnacknowledgedBytesBudget}, true},
      {{64, 0}, false},
      {{0, kUnacknowledgedBytesBudget + 1}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.backlog.room_for_frame(), c.room) << c.backlog.states << " " << c.backlog.bytes;
  }
}

// Up to 200 x 60 the budget never holds a frame that the state count would
// let through: 63 states that each hold a whole grid of their own still
// leave room, so the wire is as it was for any client. At 400 x 120 they
// would not, and the budget holds frames first.
TEST(FrameRoom, AtOrdinarySizesOnlyTheStateCountHolds) {
  struct Case {
    std::uint16_t cols;
    std::uint16_t rows;
    bool room;
  };
  for (const Case c : {Case{80, 24, true}, Case{200, 60, true}, Case{400, 120, false}}) {
    Terminal t = Terminal::create(c.cols, c.rows, QueryColors{});
    std::vector<State> unacknowledged;
    std::uint64_t bytes = 0;
    for (std::uint64_t i = 0; i + 1 < kMaxUnacknowledged; ++i) {
      t.feed("\x1b[H" + std::string(std::size_t{c.cols} * c.rows, static_cast<char>('a' + i % 26)));
      unacknowledged.push_back(snapshot(t));
      bytes += unacknowledged.back().added_bytes();
    }
    EXPECT_GE(bytes, (kMaxUnacknowledged - 1) * c.cols * c.rows * sizeof(Cell)) << c.cols;
    EXPECT_EQ((Backlog{kMaxUnacknowledged - 1, bytes}.room_for_frame()), c.room) << c.cols;
  }
}

TEST(FrameDue, PacingNeedsChangesAndRoomForAnotherState) {
  struct Case {
    bool dirty;
    Backlog backlog;
    bool due;
  };
  for (const Case c : {Case{true, {63, 0}, true}, Case{true, {64, 0}, false},
                       Case{true, {1, kUnacknowledgedBytesBudget + 1}, false}, Case{false, {0, 0}, false}}) {
    FramePacing pacing;
    bool sync_output = true;
    // A due check that is not made must not start a hold either.
    EXPECT_EQ(pacing_frame_due(c.dirty, c.backlog, pacing, kNever, sync_output, 0), false);
    EXPECT_EQ(pacing.hold_start.has_value(), c.due);
    sync_output = false;
    pacing.hold_start.reset();
    EXPECT_EQ(pacing_frame_due(c.dirty, c.backlog, pacing, kNever, sync_output, 0), c.due);
  }
}

TEST(EchoDeadline, PublishedInAFrameOrAlone) {
  struct Case {
    const char* what;
    std::optional<Instant> deadline;
    std::uint64_t published;
    bool dirty;
    Backlog backlog;
    bool sync_output;
    std::optional<Instant> hold_start;
    Instant now;
    EchoAction action;
    bool deadline_after;
    bool sync_after;
    std::optional<Instant> hold_after;
  };
  const Instant t = millis(1000);
  const Case cases[] = {
      {"no deadline", kNever, 0, true, {}, false, kNever, t, EchoAction::None, false, false, kNever},
      {"already published", t, 5, true, {}, false, kNever, t + 1, EchoAction::None, false, false,
       kNever},
      {"not yet", t, 0, false, {}, false, kNever, t - 1, EchoAction::None, true, false, kNever},
      {"no changes", t, 0, false, {}, false, kNever, t, EchoAction::PublishEcho, false, false,
       kNever},
      {"64 unacknowledged", t, 0, true, {64, 0}, false, kNever, t, EchoAction::PublishEcho, false,
       false, kNever},
      {"bytes past the budget", t, 0, true, {2, kUnacknowledgedBytesBudget + 1}, false, kNever, t,
       EchoAction::PublishEcho, false, false, kNever},
      {"changes", t, 0, true, {63, kUnacknowledgedBytesBudget}, false, kNever, t, EchoAction::MakeFrame,
       false, false, kNever},
      {"hold starts", t, 0, true, {}, true, kNever, t, EchoAction::PublishEcho, false, true, t},
      {"hold runs", t, 0, true, {}, true, t - millis(149), t, EchoAction::PublishEcho, false, true,
       t - millis(149)},
      {"hold at its limit", t, 0, true, {}, true, t - millis(150), t, EchoAction::MakeFrame, false,
       false, kNever},
      {"hold ended by the shell", t, 0, true, {}, false, t - millis(10), t, EchoAction::MakeFrame,
       false, false, kNever},
  };
  for (const Case& c : cases) {
    std::optional<Instant> deadline = c.deadline;
    FramePacing pacing{c.hold_start, kSyncHoldLimit};
    bool sync_output = c.sync_output;
    EXPECT_EQ(echo_deadline_step(deadline, c.published, 5, c.dirty, c.backlog, pacing,
                                 sync_output, c.now),
              c.action)
        << c.what;
    EXPECT_EQ(deadline.has_value(), c.deadline_after) << c.what;
    EXPECT_EQ(sync_output, c.sync_after) << c.what;
    EXPECT_EQ(pacing.hold_start, c.hold_after) << c.what;
  }
}

TEST(EchoDeadline, ArmedOnceEightMillisecondsAhead) {
  std::optional<Instant> deadline;
  arm_echo_deadline(deadline, millis(20));
  arm_echo_deadline(deadline, millis(25));
  EXPECT_EQ(deadline, millis(28));
}

TEST(PassWait, EarliestOfTheCapAndTheDeadlinesRoundedUp) {
  const Instant epoch = millis(5000);
  const Instant now = epoch + millis(1000) + 250;  // transport time 1000
  struct Case {
    const char* what;
    WaitInputs in;
    std::uint64_t wait;
  };
  const auto inputs = [&](auto&& change) {
    WaitInputs in;
    in.now = now;
    in.epoch = epoch;
    change(in);
    return in;
  };
  const Case cases[] = {
      {"idle", inputs([](WaitInputs&) {}), 1000},
      {"send later", inputs([](WaitInputs& in) { in.next_send_time = 1040; }), 40},
      {"send due", inputs([](WaitInputs& in) { in.next_send_time = 900; }), 0},
      {"send beyond the cap", inputs([](WaitInputs& in) { in.next_send_time = 9000; }), 1000},
      {"frame 8 ms after the last",
       inputs([&](WaitInputs& in) {
         in.dirty = true;
         in.last_frame = now - millis(3);
       }),
       5},
      {"frame rounded up",
       inputs([&](WaitInputs& in) {
         in.dirty = true;
         in.last_frame = now - millis(3) - 1;
       }),
       5},
      {"frame with 64 unacknowledged",
       inputs([&](WaitInputs& in) {
         in.dirty = true;
         in.backlog.states = 64;
         in.last_frame = now;
       }),
       1000},
      {"frame with the bytes past the budget",
       inputs([&](WaitInputs& in) {
         in.dirty = true;
         in.backlog = {2, kUnacknowledgedBytesBudget + 1};
         in.last_frame = now;
         in.pacing.hold_start = now - millis(100);
       }),
       1000},
      {"frame without changes", inputs([&](WaitInputs& in) { in.last_frame = now; }), 1000},
      {"no frame yet", inputs([&](WaitInputs& in) { in.dirty = true; }), 1000},
      {"hold end",
       inputs([&](WaitInputs& in) {
         in.dirty = true;
         in.last_frame = now;
         in.pacing.hold_start = now - millis(100);
       }),
       50},
      {"replay deadline", inputs([&](WaitInputs& in) { in.replay_deadline = now + 1; }), 1},
      {"passed echo deadline", inputs([&](WaitInputs& in) { in.echo_deadline = now - 5; }), 0},
      {"echo before send",
       inputs([&](WaitInputs& in) {
         in.echo_deadline = now + millis(8);
         in.next_send_time = 1020;
       }),
       8},
  };
  for (const Case& c : cases) EXPECT_EQ(pass_wait_ms(c.in), c.wait) << c.what;
}

TEST(ShellOutput, FrameBeforeAChunkThatOpensASynchronizedUpdate) {
  struct Case {
    Backlog backlog;
    bool dirty;
    bool sync_output;
    bool sets_sync_output;
    bool frame;
  };
  const Case cases[] = {
      {{}, true, false, true, true},
      {{}, true, false, false, false},  // no set of mode 2026
      {{}, false, false, true, false},  // nothing pending
      {{}, true, true, true, false},    // an update is open already
      {{64, 0}, true, false, true, false},  // no room for another state
      {{1, kUnacknowledgedBytesBudget + 1}, true, false, true, false},  // nor for its bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frame_before_chunk(c.backlog, c.dirty, c.sync_output, c.sets_sync_output), c.frame)
        << c.backlog.states << " " << c.backlog.bytes << c.dirty << c.sync_output << c.sets_sync_output;
  }
}

TEST(ShellOutput, OneWakeTakesInAboutOneMebibyte) {
  struct Case {
    std::size_t first;
    std::size_t chunk;
    std::size_t queued;
    std::size_t taken_chunks;  // the first included
  };
  const Case cases[] = {
      {8192, 8192, 500, 128},  // exactly 1 MiB
      {5000, 5000, 500, 210},  // the chunk that passes the limit is taken whole
      {100, 100, 3, 4},        // the queue runs dry first
      {kDrainLimitBytes, 1, 5, 1},  // a first chunk at the limit takes nothing more
  };
  for (const Case& c : cases) {
    std::deque<std::string> queue(c.queued, std::string(c.chunk, 'x'));
    std::vector<std::size_t> fed;
    const std::size_t taken = take_in_output(
        std::string(c.first, 'y'),
        [&]() -> std::optional<std::string> {
          if (queue.empty()) return std::nullopt;
          std::string next = std::move(queue.front());
          queue.pop_front();
          return next;
        },
        [&](std::string_view chunk) { fed.push_back(chunk.size()); });
    EXPECT_EQ(fed.size(), c.taken_chunks) << c.chunk;
    EXPECT_EQ(taken, c.first + (c.taken_chunks - 1) * c.chunk) << c.chunk;
    EXPECT_EQ(queue.size(), c.queued - (c.taken_chunks - 1)) << c.chunk;
  }
}

// Releases add up, older ones counting less: a return is due once they make
// a lot recently, or when the states drain to none after a burst; typing
// never makes one; returns are at least 2 s apart, and one held back by the
// spacing stays due until it may run.
TEST(ReturnSchedule, RecentReleasesAndDrainedBurstsSpacedTwoSecondsApart) {
  struct Event {
    Instant at;
    std::uint64_t released;
    bool drained;
    bool due;
  };
  struct Case {
    const char* name;
    std::vector<Event> events;
  };
  constexpr std::uint64_t kKey = 4 << 10;  // what a typed key's echo lets go of at 80 x 24
  constexpr std::uint64_t kMiB = 1 << 20;
  // Releases that make a return due by the third within 200 ms, and one that
  // makes it due at once.
  constexpr std::uint64_t kShare = kReturnMemoryAfterBytes * 3 / 8;
  constexpr std::uint64_t kFlood = kReturnMemoryAfterBytes * 2;
  std::vector<Event> typing;
  for (Instant at = 0; at < seconds(120); at += millis(50)) typing.push_back({at, kKey, true, false});
  const std::vector<Case> cases = {
      {"typing and its echo", typing},
      {"releases that add up while a burst goes on",
       {{millis(0), kShare, false, false},
        {millis(100), kShare, false, false},
        {millis(200), kShare, false, true},
        {millis(300), 0, false, false},
        {millis(400), kFlood, false, false},  // due, held back by the spacing
        {millis(2199), 0, false, false},
        {millis(2200), 0, false, true},
        {millis(9000), kFlood, false, true}}},
      {"a burst that drains",
       {{millis(0), kMiB, false, false},
        {millis(100), kMiB, false, false},
        {millis(200), kMiB, true, true},
        {millis(300), 0, true, false}}},
      {"the tail of a burst after a return that ran while it went on",
       {{millis(0), kShare, false, false},
        {millis(100), kShare, false, false},
        {millis(200), kShare, false, true},
        {millis(1000), kMiB, true, false},  // due, held back by the spacing
        {millis(2200), 0, false, true},
        {millis(2300), 0, true, false},  // nothing let go since
        {seconds(9), kKey, true, false}}},  // the burst is long past
      {"releases too far apart to make a burst",
       {{millis(0), 3 * kMiB / 2, false, false},
        {seconds(5), kMiB, true, false},
        {seconds(10), kMiB, true, false}}},
  };
  for (const Case& c : cases) {
    ReturnSchedule schedule;
    for (const Event& e : c.events) {
      schedule.note_release(e.released, e.at);
      if (e.drained) schedule.note_drained(e.at);
      EXPECT_EQ(schedule.due(e.at), e.due) << c.name << " at " << e.at;
    }
  }
}

// After a resize the next drain returns, however little the receipts let go
// of, and only that one.
TEST(ReturnSchedule, TheDrainAfterAResizeReturns) {
  ReturnSchedule schedule;
  schedule.note_release(4 << 10, millis(0));
  schedule.note_drained(millis(0));
  EXPECT_FALSE(schedule.due(millis(0)));
  schedule.note_resize();
  EXPECT_FALSE(schedule.due(millis(100)));  // not before the drain
  schedule.note_drained(millis(200));
  EXPECT_TRUE(schedule.due(millis(200)));
  schedule.note_drained(seconds(5));
  EXPECT_FALSE(schedule.due(seconds(5)));
}

}  // namespace
}  // namespace quenlar
