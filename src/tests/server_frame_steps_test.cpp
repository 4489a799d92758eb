// The shell-output step and the follow-up frame steps against a recording
// terminal: frames before a synchronized update, replies one write each
// within the reply budget, the hold that the shell leaves open, no room for
// another frame (64 states, or their bytes past the budget) and the echo
// alone.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "src/pty/pty.hpp"
#include "src/pty/reply_budget.hpp"
#include "src/server/frame_steps.hpp"
#include "src/server/sync_request_scan.hpp"
#include "src/tests/test_pipe.hpp"

namespace quenlar {
namespace {

struct RecordingTerminal {
  Instant now = 0;
  bool is_dirty = false;
  std::optional<Instant> frame_at;
  bool sync = false;
  std::uint64_t published = 0;
  std::uint64_t echo = 0;
  bool history = true;
  std::vector<std::string> log;
  SyncRequestScanner scan;

  bool dirty() const { return is_dirty; }
  std::optional<Instant> last_frame() const { return frame_at; }
  bool sync_output() const { return sync; }
  std::uint64_t published_echo() const { return published; }
  std::uint64_t terminal_echo() const { return echo; }
  void clear_sync_output() {
    sync = false;
    log.push_back("sync off");
  }
  void make_frame() {
    is_dirty = false;
    frame_at = now;
    published = echo;
    log.push_back("frame");
  }
  void publish_echo() {
    published = echo;
    log.push_back("echo");
  }
  void pack_history() { log.push_back("pack"); }
  bool sets_sync_output(std::string_view bytes) { return scan.sets_sync_output(bytes); }
  // "2026h"/"2026l" switch the mode; the replies of a chunk "reply:..." are
  // the rest of it.
  void feed(std::string_view bytes, std::string& replies) {
    if (bytes.find("2026h") != std::string_view::npos) sync = true;
    if (bytes.find("2026l") != std::string_view::npos) sync = false;
    if (bytes.starts_with("reply:")) replies += bytes.substr(6);
    is_dirty = true;
    log.push_back("feed " + std::string(bytes));
  }
  bool replay_enabled() const { return true; }
  bool has_history() const { return history; }
  void set_replay_pending() { log.push_back("replay pending"); }
  void request_replay() { log.push_back("replay requested"); }
  void cancel_replay() { log.push_back("replay cancelled"); }
};
static_assert(FrameHost<RecordingTerminal>);

// A shell's output queue, and a writer that holds the replies it is given
// against the reply budget: it keeps up (gives each back at once) or is
// stalled (gives nothing back).
struct QueuedShell {
  std::deque<std::string> queue;
  std::vector<std::string> replies;  // queued for the shell
  bool writer_keeps_up = true;
  ReplyBudget budget{kPtyReplyBudget};

  std::optional<std::string> next_chunk() {
    if (queue.empty()) return std::nullopt;
    std::string chunk = std::move(queue.front());
    queue.pop_front();
    return chunk;
  }
  void write_reply(std::string_view bytes) {
    if (!budget.try_raise(bytes.size())) return;
    replies.emplace_back(bytes);
    if (writer_keeps_up) budget.lower(bytes.size());
  }
};

using Log = std::vector<std::string>;
const DebugLog kQuiet(false, kNoHandle);

TEST(ShellOutputStep, PendingChangesGoOutBeforeASynchronizedUpdate) {
  struct Case {
    const char* what;
    bool dirty;
    std::string first;
    std::deque<std::string> queued;
    Log log;
  };
  const Case cases[] = {
      {"opening chunk", true, "\x1b[?2026h", {}, {"frame", "feed \x1b[?2026h"}},
      {"opening in a drained chunk", true, "a", {"\x1b[?2026h"},
       {"feed a", "frame", "feed \x1b[?2026h"}},
      {"split over two chunks", true, "\x1b[?20", {"26h"},
       {"feed \x1b[?20", "frame", "feed 26h"}},
      {"within a list", true, "\x1b[?1049;2026h", {}, {"frame", "feed \x1b[?1049;2026h"}},
      {"a dated log line", true, "2026-12-16 INFO", {"2026-12-17 INFO"},
       {"feed 2026-12-16 INFO", "feed 2026-12-17 INFO"}},
      {"nothing pending", false, "\x1b[?2026h", {}, {"feed \x1b[?2026h"}},
  };
  for (const Case& c : cases) {
    RecordingTerminal terminal;
    terminal.is_dirty = c.dirty;
    QueuedShell shell{c.queued, {}};
    shell_output_step(terminal, shell, c.first, Backlog{}, kQuiet);
    EXPECT_EQ(terminal.log, c.log) << c.what;
    EXPECT_TRUE(terminal.dirty()) << c.what;
  }
}

// Without room no frame comes before the update, and the step packs the
// history itself, since no snapshot does.
TEST(ShellOutputStep, NoFrameBeforeTheUpdateWithoutRoom) {
  for (const Backlog backlog : {Backlog{64, 0}, Backlog{1, kUnacknowledgedBytesBudget + 1}}) {
    RecordingTerminal terminal;
    terminal.is_dirty = true;
    QueuedShell shell;
    shell_output_step(terminal, shell, "\x1b[?2026h", backlog, kQuiet);
    EXPECT_EQ(terminal.log, (Log{"feed \x1b[?2026h", "pack"})) << backlog.states;
  }
}

TEST(ShellOutputStep, EachReplyIsCountedAndDroppedAlone) {
  // A device-attributes answer, a string answer with its terminator, and
  // long answers that fill most of the budget each.
  const std::string da = "\x1b[?62c";
  const std::string dcs = "\x1bP>|quenlar\x1b\\";
  const std::string big = "\x1b]4;1;" + std::string(40000, '0') + "\a";
  struct Case {
    const char* what;
    bool writer_keeps_up;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"writer keeps up", true, {da, dcs, big, big, da}},
      // The second long answer does not fit; the later ones still do.
      {"writer stalled", false, {da, dcs, big, da}},
  };
  for (const Case& c : cases) {
    RecordingTerminal terminal;
    QueuedShell shell{{"reply:" + big + big, "plain", "reply:" + da}, {}};
    shell.writer_keeps_up = c.writer_keeps_up;
    shell_output_step(terminal, shell, "reply:" + da + dcs, Backlog{}, kQuiet);
    EXPECT_EQ(shell.replies, c.written) << c.what;
  }
  RecordingTerminal terminal;
  QueuedShell quiet{{"plain"}, {}};
  shell_output_step(terminal, quiet, "text", Backlog{}, kQuiet);
  EXPECT_TRUE(quiet.replies.empty());
}

TEST(ShellOutputStep, DebugLineGivesTheFirstChunkOnly) {
  auto pipe = testing::TestPipe::make();
  ASSERT_TRUE(pipe.read && pipe.write);
  RecordingTerminal terminal;
  QueuedShell shell{{"more", "and more"}, {}};
  shell_output_step(terminal, shell, "12345", Backlog{}, DebugLog(true, pipe.write.get()));
  EXPECT_EQ(pipe.take_all(), "[srv] pty 5B\n");
}

TEST(FollowUpFrameSteps, UpdateLeftOpenIsSentAfter150Milliseconds) {
  RecordingTerminal terminal;
  terminal.is_dirty = true;
  terminal.sync = true;
  terminal.frame_at = millis(0);
  FrameTimers timers;
  for (const std::uint64_t ms : {1000u, 1100u, 1149u}) {
    terminal.now = millis(ms);
    follow_up_frame_steps(terminal, timers, Backlog{}, 0, terminal.now);
  }
  EXPECT_TRUE(terminal.log.empty());
  terminal.now = millis(1150);
  follow_up_frame_steps(terminal, timers, Backlog{}, 0, terminal.now);
  EXPECT_EQ(terminal.log, (Log{"sync off", "frame"}));
  EXPECT_FALSE(terminal.sync_output());
}

TEST(FollowUpFrameSteps, EchoAloneWhileTheClientLagsOrNothingChanged) {
  struct Case {
    const char* what;
    bool dirty;
    Backlog backlog;
    Log log;
  };
  const Case cases[] = {
      {"keystroke without a screen change", false, {}, {"echo"}},
      {"64 states unacknowledged", true, {64, 0}, {"echo"}},
      {"bytes past the budget", true, {1, kUnacknowledgedBytesBudget + 1}, {"echo"}},
      {"changes and room", true, {}, {"frame"}},
  };
  for (const Case& c : cases) {
    RecordingTerminal terminal;
    terminal.is_dirty = c.dirty;
    terminal.frame_at = millis(1005);  // pacing alone would wait until 1013
    terminal.echo = 9;
    FrameTimers timers;
    arm_echo_deadline(timers.echo_deadline, millis(1000));
    terminal.now = millis(1007);
    follow_up_frame_steps(terminal, timers, c.backlog, 0, terminal.now);
    EXPECT_TRUE(terminal.log.empty()) << c.what;
    terminal.now = millis(1008);
    follow_up_frame_steps(terminal, timers, c.backlog, 0, terminal.now);
    EXPECT_EQ(terminal.log, c.log) << c.what;
    EXPECT_EQ(terminal.published, 9u) << c.what;
    EXPECT_FALSE(timers.echo_deadline.has_value()) << c.what;
  }
}

TEST(FollowUpFrameSteps, ReplayWaitRunsOut) {
  for (const bool history : {true, false}) {
    RecordingTerminal terminal;
    terminal.history = history;
    FrameTimers timers;
    timers.replay.deadline = millis(2000);
    terminal.now = millis(2000);
    follow_up_frame_steps(terminal, timers, Backlog{}, 3, terminal.now);
    EXPECT_EQ(terminal.log, history ? (Log{"replay requested", "frame"}) : (Log{"replay cancelled"}))
        << history;
  }
}

}  // namespace
}  // namespace quenlar
