// The client-input step against a recording host: when the shell starts and
// at which size, the order in which input is applied, the colour-scheme
// report, the echo number, and whether a frame follows at once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/server/client_input_step.hpp"
#include "src/tests/client_input_wire.hpp"

namespace quenlar {
namespace {

using testing::keys;
using testing::resize;
using testing::theme_bg;

struct RecordingHost {
  bool running = false;
  // Makes start_shell report failure and leaves running false.
  bool start_fails = false;
  bool updates = false;
  bool history = true;
  // Starts at 80x24; resize_terminal and resize both overwrite it, and start_shell logs whatever
  // it holds then.
  WindowSize size{80, 24};
  std::uint32_t bg = 0;
  // Stays 0 until the step calls set_echo_num, so a 0 after a run means the echo number was not
  // advanced.
  std::uint64_t echo = 0;
  std::vector<std::string> log;

  static std::string text(WindowSize s) {
    return std::to_string(s.cols) + "x" + std::to_string(s.rows);
  }
  bool shell_running() const { return running; }
  void resize_terminal(WindowSize s) {
    size = s;
    log.push_back("terminal " + text(s));
  }
  bool start_shell() {
    log.push_back("start " + text(size));
    running = !start_fails;
    return running;
  }
  WindowSize screen_size() const { return size; }
  void resize(WindowSize s) {
    size = s;
    log.push_back("resize " + text(s));
  }
  void write_input(std::string_view bytes) { log.push_back("keys " + std::string(bytes)); }
  std::uint32_t default_bg() const { return bg; }
  void set_theme(const ThemeColors& theme) {
    bg = theme.bg;
    log.push_back("theme");
  }
  bool color_scheme_updates() const { return updates; }
  void write_color_scheme_report(std::uint32_t color) {
    log.push_back("report " + std::to_string(color));
  }
  std::uint64_t echo_num() const { return echo; }
  void set_echo_num(std::uint64_t n) { echo = n; }
  void make_frame() { log.push_back("frame"); }
  // Always true here, so the scrollback flag and history decide whether a replay is scheduled.
  bool replay_enabled() const { return true; }
  bool has_history() const { return history; }
  void set_replay_pending() { log.push_back("replay pending"); }
  void request_replay() { log.push_back("replay requested"); }
  void cancel_replay() { log.push_back("replay cancelled"); }
};
// A host that drifts from the concept's required calls fails to compile rather than failing at run
// time.
static_assert(InputHost<RecordingHost>);

// The replay schedule and echo deadline live across calls to run, so a later step sees what an
// earlier one left.
struct StepRun {
  RecordingHost host;
  ReplaySchedule replay;
  std::optional<Instant> echo_deadline;

  // before and after are the echo numbers. The 4 comes back as replay.pending_ack, and millis(100)
  // is the step's now: the deadlines checked below are counted from it.
  bool run(const std::string& diff, std::uint64_t before, std::uint64_t after,
           bool resync = false, bool scrollback = false) {
    return client_input_step(host, replay, echo_deadline,
                             InputFacts{diff, before, after, resync, 4, scrollback, millis(100)});
  }
};

using Log = std::vector<std::string>;

// Before the shell starts, only the last sized resize sets the terminal, so "two sizes" starts at
// 120x40 and then applies both resizes in order. 5000 columns clamp to 1024. A broken diff still
// starts the shell and makes a frame, and with a frame made no echo deadline is set.
TEST(ClientInputStep, ShellStartsWithTheFirstStateAtTheLastSize) {
  struct Case {
    const char* what;
    std::string diff;
    Log log;
  };
  const Case cases[] = {
      {"no size", keys("a"), {"start 80x24", "keys a", "frame"}},
      {"empty diff", "", {"start 80x24", "frame"}},
      {"two sizes",
       resize(100, 30) + resize(120, 40),
       {"terminal 120x40", "start 120x40", "resize 100x30", "resize 120x40", "frame"}},
      {"clamped size", resize(5000, 40), {"terminal 1024x40", "start 1024x40", "frame"}},
      {"broken diff", "\xff", {"start 80x24", "frame"}},
  };
  for (const Case& c : cases) {
    StepRun run;
    EXPECT_TRUE(run.run(c.diff, 0, 1)) << c.what;
    EXPECT_EQ(run.host.log, c.log) << c.what;
    EXPECT_EQ(run.host.echo, 1u) << c.what;
    EXPECT_FALSE(run.echo_deadline.has_value()) << c.what;
  }
}

// When the start fails, the keys are never written, the echo number stays 0 and the step returns
// false.
TEST(ClientInputStep, FailedStartEndsTheStep) {
  StepRun run;
  run.host.start_fails = true;
  EXPECT_FALSE(run.run(keys("a") + resize(100, 30), 0, 1));
  EXPECT_EQ(run.host.log, (Log{"terminal 100x30", "start 100x30"}));
  EXPECT_EQ(run.host.echo, 0u);
}

// Only a changed size makes a frame at once. Otherwise the echo number still rises and an echo
// deadline is set 8 ms after now, at 108.
TEST(ClientInputStep, RunningShellGetsInputInOrder) {
  struct Case {
    const char* what;
    std::string diff;
    Log log;
    bool frame;
  };
  const Case cases[] = {
      {"keystrokes", keys("e") + keys("cho\r"), {"keys e", "keys cho\r"}, false},
      {"same size", resize(80, 24), {}, false},
      {"zero width", resize(0, 30), {}, false},
      {"new size", resize(100, 30), {"resize 100x30"}, true},
      {"broken diff", "\xff", {}, false},
  };
  for (const Case& c : cases) {
    StepRun run;
    run.host.running = true;
    EXPECT_TRUE(run.run(c.diff, 5, 6)) << c.what;
    Log expected = c.log;
    if (c.frame) expected.push_back("frame");
    EXPECT_EQ(run.host.log, expected) << c.what;
    EXPECT_EQ(run.host.echo, 6u) << c.what;  // rises even when nothing applied
    EXPECT_EQ(run.echo_deadline.has_value(), !c.frame) << c.what;
    if (!c.frame) {
      EXPECT_EQ(run.echo_deadline, millis(108)) << c.what;
    }
  }
}

// Unlike a broken diff, an empty one with the shell running leaves the echo number at 0 and sets
// no deadline.
TEST(ClientInputStep, NothingWithoutADiffOnceTheShellRuns) {
  StepRun run;
  run.host.running = true;
  EXPECT_TRUE(run.run("", 5, 6));
  EXPECT_TRUE(run.host.log.empty());
  EXPECT_EQ(run.host.echo, 0u);
  EXPECT_FALSE(run.echo_deadline.has_value());
}

// The first theme moves the background from 0 to 0xFFFFFF (16777215) and reports it. The second
// brings no change and so no report. With updates off, a changed background is applied without a
// report.
TEST(ClientInputStep, ColourSchemeReportOnceForANewBackground) {
  StepRun run;
  run.host.running = true;
  run.host.updates = true;
  run.run(theme_bg(0xFFFFFF) + theme_bg(0xFFFFFF), 1, 2);
  EXPECT_EQ(run.host.log, (Log{"theme", "report 16777215", "theme"}));
  run.host.updates = false;
  run.host.log.clear();
  run.run(theme_bg(0x000000), 2, 3);
  EXPECT_EQ(run.host.log, (Log{"theme"}));  // no report, and a theme makes no frame
}

// A resync with scrollback marks a replay pending, redraws at once and waits until now plus
// kReplayWait for a size. The next step's resize turns that into a request.
TEST(ClientInputStep, ResyncRedrawsAtOnceAndWaitsForTheSize) {
  StepRun run;
  run.host.running = true;
  EXPECT_TRUE(run.run("", 1, 70000, true, true));
  EXPECT_EQ(run.host.log, (Log{"replay pending", "frame"}));
  EXPECT_EQ(run.replay.deadline, millis(100) + kReplayWait);
  // The size arrives: the replay is requested with a frame at once.
  run.host.log.clear();
  EXPECT_TRUE(run.run(resize(80, 24), 70000, 70001, false, true));
  EXPECT_EQ(run.host.log, (Log{"replay requested", "frame"}));
  EXPECT_EQ(run.replay.pending_ack, 4u);
}

// Without scrollback a start leaves no pending acknowledgement.
TEST(ClientInputStep, NoReplayWithoutScrollback) {
  StepRun run;
  EXPECT_TRUE(run.run(resize(100, 30), 0, 1, false, false));
  EXPECT_EQ(run.host.log, (Log{"terminal 100x30", "start 100x30", "frame"}));
  EXPECT_FALSE(run.replay.pending_ack.has_value());
}

}  // namespace
}  // namespace quenlar
