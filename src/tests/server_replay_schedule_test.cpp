// Scrollback-replay scheduling against a recording terminal: the 2 s wait for
// the client's size, the request with and without history, and the end of a
// replay once the client acknowledges a state made after the request.

#include <gtest/gtest.h>

#include <cstdint>

#include "src/server/replay_schedule.hpp"

namespace quenlar {
namespace {

// The replay stage the recording terminal was last moved to, so each case can check which call ran
// last.
enum class Mode { None, Pending, Requested };

// Stands in for the terminal as a ReplayTarget. It has switches for whether replay is enabled and
// whether history exists, and it records each call instead of acting on it.
struct RecordingTerminal {
  bool enabled = true;
  bool history = true;
  Mode mode = Mode::None;
  // Counts request_replay calls, so a case can tell whether a request was made and that it was
  // made only once.
  std::uint64_t generation = 0;
  // Counts cancel_replay calls; the end-of-replay tests check that the cancel happens exactly
  // once.
  int cache_drops = 0;

  bool replay_enabled() const { return enabled; }
  bool has_history() const { return history; }
  void set_replay_pending() { mode = Mode::Pending; }
  void request_replay() {
    mode = Mode::Requested;
    ++generation;
  }
  void cancel_replay() {
    mode = Mode::None;
    ++cache_drops;
  }
};
// Breaks the build if the recorder stops matching the interface the schedule functions require.
static_assert(ReplayTarget<RecordingTerminal>);

constexpr Instant kNow = seconds(10);

TEST(ReplaySchedule, ClientInputStep) {
  struct Case {
    const char* what;
    bool started;
    bool sized;
    bool resync;
    bool waiting;  // a pending replay's deadline is set
    bool history;
    bool enabled;
    Mode mode;
    std::uint64_t generation;
    bool frame;
    std::optional<Instant> deadline;
    std::optional<std::uint64_t> pending_ack;
  };
  // The deadline a fresh wait for the client's size must get: the current time plus the replay
  // wait.
  const std::optional<Instant> wait_end = kNow + kReplayWait;
  const std::optional<Instant> none;
  const std::optional<std::uint64_t> no_ack;
  // Each row gives the inputs, then the expected frame flag, mode, request count, deadline and
  // pending acknowledgement. A resync with a size and history requests at once, returns true and
  // waits for acknowledgement 7. A started session makes the same request but returns false.
  const Case cases[] = {
      {"resync without a size", false, false, true, false, true, true, Mode::Pending, 0, false,
       wait_end, no_ack},
      {"resync with a size", false, true, true, false, true, true, Mode::Requested, 1, true, none,
       7},
      {"resync with a size while waiting", false, true, true, true, true, true, Mode::Requested, 1,
       true, none, 7},
      {"resync with a size, no history", false, true, true, false, false, true, Mode::None, 0,
       false, none, no_ack},
      {"started anew with a size", true, true, true, false, true, true, Mode::Requested, 1, false,
       none, 7},
      {"started without a size", true, false, false, false, true, true, Mode::Pending, 0, false,
       wait_end, no_ack},
      {"started with a size", true, true, false, false, true, true, Mode::Requested, 1, false,
       none, 7},
      {"size while waiting", false, true, false, true, true, true, Mode::Requested, 1, true, none,
       7},
      {"size while waiting, no history", false, true, false, true, false, true, Mode::None, 0,
       false, none, no_ack},
      {"size without a wait", false, true, false, false, true, true, Mode::None, 0, false, none,
       no_ack},
      {"nothing sized", false, false, false, true, true, true, Mode::None, 0, false, kNow, no_ack},
      {"replay rows 0: resync", false, false, true, false, true, false, Mode::None, 0, false,
       wait_end, no_ack},
      {"replay rows 0: started", true, true, false, false, true, false, Mode::None, 0, false,
       none, 7},
  };
  for (const Case& c : cases) {
    // A fresh terminal and schedule for each case keep one row's calls from leaking into the next.
    RecordingTerminal terminal;
    terminal.history = c.history;
    terminal.enabled = c.enabled;
    ReplaySchedule schedule;
    // A deadline already set stands for a replay still waiting for the client's size.
    if (c.waiting) schedule.deadline = kNow;
    const bool frame =
        schedule_replay(schedule, terminal, c.started, c.sized, c.resync, 7, kNow);
    EXPECT_EQ(frame, c.frame) << c.what;
    EXPECT_EQ(terminal.mode, c.mode) << c.what;
    EXPECT_EQ(terminal.generation, c.generation) << c.what;
    EXPECT_EQ(schedule.deadline, c.deadline) << c.what;
    EXPECT_EQ(schedule.pending_ack, c.pending_ack) << c.what;
  }
}

TEST(ReplaySchedule, WaitRunsOutAfterTwoSeconds) {
  for (const bool history : {true, false}) {
    RecordingTerminal terminal;
    terminal.history = history;
    ReplaySchedule schedule;
    // Started without a size, so the replay goes pending with its deadline two seconds out.
    schedule_replay(schedule, terminal, true, false, false, 3, kNow);
    // One time unit before the deadline nothing happens; the wait ends exactly at kNow plus two
    // seconds.
    EXPECT_FALSE(replay_deadline_step(schedule, terminal, 4, kNow + seconds(2) - 1));
    EXPECT_EQ(terminal.mode, Mode::Pending);
    // At the deadline, a terminal with history is asked for the replay and the step returns true;
    // without history the pending replay is cancelled instead.
    EXPECT_EQ(replay_deadline_step(schedule, terminal, 4, kNow + seconds(2)), history);
    EXPECT_EQ(terminal.mode, history ? Mode::Requested : Mode::None) << history;
    EXPECT_EQ(terminal.cache_drops, history ? 0 : 1) << history;
    EXPECT_FALSE(schedule.deadline.has_value());
    // The request waits for the acknowledgement passed to the deadline step, 4, not the 3 given
    // when scheduling.
    EXPECT_EQ(schedule.pending_ack, history ? std::optional<std::uint64_t>(4) : std::nullopt);
    // Once handled the deadline never fires again.
    EXPECT_FALSE(replay_deadline_step(schedule, terminal, 5, kNow + seconds(5)));
  }
}

TEST(ReplaySchedule, EndsWhenTheClientAcknowledgesALaterState) {
  RecordingTerminal terminal;
  ReplaySchedule schedule;
  schedule_replay(schedule, terminal, true, true, false, 12, kNow);
  // Acknowledging the request's own state 12 does not end the replay; only a later state does.
  end_acknowledged_replay(schedule, terminal, 12);
  EXPECT_EQ(terminal.mode, Mode::Requested);
  end_acknowledged_replay(schedule, terminal, 13);
  EXPECT_EQ(terminal.mode, Mode::None);
  EXPECT_EQ(terminal.cache_drops, 1);
  EXPECT_FALSE(schedule.pending_ack.has_value());
  // With pending_ack cleared, further acknowledgements cancel nothing again.
  end_acknowledged_replay(schedule, terminal, 20);
  EXPECT_EQ(terminal.cache_drops, 1);
}

}  // namespace
}  // namespace quenlar
