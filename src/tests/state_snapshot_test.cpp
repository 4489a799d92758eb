// Snapshots of the host terminal, and whole frames of random sessions
// applied to a client screen through the encoded server message.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/testing/bytes.hpp"
#include "src/state/server_message.hpp"
#include "src/state/snapshot.hpp"
#include "src/state/terminal.hpp"
#include "src/tests/random_session.hpp"
#include "src/tests/screen_check.hpp"
#include "src/tests/state_chain.hpp"

namespace quenlar {
namespace {

using sessiontest::client_screen;
using sessiontest::stream_of;
using testing::escape_bytes;

// A terminal with default query colours, 80 by 24 unless a size is given.
Terminal terminal(std::uint16_t cols = 80, std::uint16_t rows = 24) {
  return Terminal::create(cols, rows, QueryColors{});
}

// Each line ends with CR LF, so once the screen is full every further line scrolls one row into
// history.
std::string lines(int first, int count) {
  std::string out;
  for (int i = first; i < first + count; ++i) out += "line " + std::to_string(i) + "\r\n";
  return out;
}

TEST(Snapshot, GenerationsCopiesAndSharing) {
  Terminal t = terminal();
  t.feed("\x1b]8;;http://a\x1b\\A\x1b]8;;http://b\x1b\\B\x1b]8;;\x1b\\\x1b[2J\x1b[H\x1b]8;;http://b\x1b\\b\x1b]8;;\x1b\\");
  t.echo_num = 4;
  const State a = snapshot(t);
  const State b = snapshot(t);
  // Every snapshot takes the next generation, so two snapshots of an unchanged terminal are not
  // equal.
  EXPECT_EQ(b.generation(), a.generation() + 1);
  EXPECT_FALSE(a == b);
  EXPECT_EQ(a.echo_num(), 4u);
  EXPECT_EQ(a.screen->tables.links.uris, std::vector<std::string>{"http://b"}) << "only the links in use";
  EXPECT_EQ(a.screen->content.history.size(), 0u);
  // Compared by pointer: the snapshot refers to the terminal's store and holds no copy of it.
  EXPECT_EQ(a.store, t.store) << "the live store itself";
  EXPECT_TRUE(a.live);
  EXPECT_TRUE(a.replay_capable);
  EXPECT_TRUE(a.resume_from_store);
  // A pending replay turns off resume_from_store in later snapshots.
  t.replay_mode = ReplayMode::Pending;
  EXPECT_FALSE(snapshot(t).resume_from_store);

  // Thirty lines on 24 rows push rows into history before 1049h switches to the alternate screen.
  t.feed(lines(0, 30) + "\x1b[?1049h");
  const State alt = snapshot(t);
  // The snapshot copies the history line count, but none of the history rows.
  EXPECT_EQ(alt.screen->content.history_lines, t.screen.content.history_lines);
  EXPECT_EQ(alt.screen->content.history.size(), 0u) << "history is never copied";
  EXPECT_EQ(alt.screen->content.saved_grid.size(), 24u) << "the main screen behind the alternate one";
  EXPECT_TRUE(alt.screen->modes.alt_screen);
}

TEST(Snapshot, ReplayBytesRenderedOncePerHistoryPosition) {
  Terminal t = terminal(20, 5);
  t.replay_mode = ReplayMode::Requested;
  EXPECT_FALSE(snapshot(t).replay_bytes) << "empty history";
  t.feed(lines(0, 125));
  ASSERT_EQ(t.screen.content.history.size(), 121u);
  t.replay = 120;
  const State a = snapshot(t);
  ASSERT_TRUE(a.replay_bytes);
  EXPECT_NE(a.replay_bytes->find("line 1\r\n"), std::string::npos);
  EXPECT_EQ(a.replay_bytes->find("line 0\r\n"), std::string::npos) << "the newest 120 rows only";
  const State b = snapshot(t);
  // The history position has not changed, so the second snapshot reuses the same shared buffer
  // instead of rendering it again.
  EXPECT_EQ(a.replay_bytes, b.replay_bytes) << "the same shared bytes";
  // Even a resize to the same size makes the next snapshot render the bytes again.
  t.resize(20, 5);
  EXPECT_NE(snapshot(t).replay_bytes, a.replay_bytes) << "rendered again after a resize";
  t.replay_mode = ReplayMode::None;
  EXPECT_FALSE(snapshot(t).replay_bytes);
}

TEST(Snapshot, LogSeenAsItWas) {
  Terminal t = terminal();
  for (int i = 0; i < 10; ++i) t.feed("\x1b]133;A\a");
  const State a = snapshot(t);
  // The marks fed after the snapshot must not show up in the log or count it already took.
  for (int i = 0; i < 5; ++i) t.feed("\x1b]133;B\a");
  ASSERT_TRUE(a.osc133_log);
  EXPECT_EQ(a.osc133_log->size(), 10u);
  EXPECT_EQ(a.osc133_count, 10u);
}


// Every row of the screen written anew with `c`, without scrolling.
std::string full_screen(char c, int cols, int rows) {
  // Homes the cursor, and CR LF goes only between rows, so writing the last row never scrolls the
  // screen.
  std::string out = "\x1b[H";
  for (int r = 0; r < rows; ++r) {
    if (r > 0) out += "\r\n";
    out += std::string(static_cast<std::size_t>(cols), c);
  }
  return out;
}

// What a snapshot adds: the row storage that no state made before it still
// holds. The states of each step stay alive unless the step lets go of it.
TEST(Snapshot, AddedBytesCountRowsNoLiveStateHolds) {
  constexpr int kCols = 40;
  constexpr int kRows = 10;
  // One row's storage is 40 cells; a grid is 10 such rows.
  constexpr std::uint64_t kRow = kCols * sizeof(Cell);
  constexpr std::uint64_t kGrid = kRows * kRow;
  struct Step {
    const char* what;
    std::string feed;
    bool kept;
    std::uint64_t added;
  };
  // An unchanged grid adds nothing, and rewriting one row adds one row. Step four replaces every
  // row and its state is let go, so in step five no live state holds those rows and the whole grid
  // counts again. A row with link ids counts again in the next state even though it was not
  // changed.
  const Step steps[] = {
      {"a fully new grid", full_screen('a', kCols, kRows), true, kGrid},
      {"an unchanged grid", "", true, 0},
      {"one row rewritten", "\x1b[3;1H" + std::string(kCols, 'b'), true, kRow},
      {"a grid written again, its state let go of", full_screen('c', kCols, kRows), false, kGrid},
      {"the rows only that state held", "", true, kGrid},
      {"a row with a link", "\x1b[5;1H\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", true, kRow},
      {"a row with ids is copied for each state", "", true, kRow},
      {"the alternate screen: a blank grid and the main one saved", "\x1b[?1049h", true, kRow},
  };
  Terminal t = terminal(kCols, kRows);
  // Kept states hold their rows alive; a state that is not pushed is destroyed when its iteration
  // ends.
  std::vector<State> kept;
  for (const Step& step : steps) {
    t.feed(step.feed);
    State now = snapshot(t);
    EXPECT_EQ(now.added_bytes(), step.added) << step.what;
    // A copy with a new echo number reports the same added bytes because it shares the snapshot's
    // rows.
    EXPECT_EQ(now.with_echo_num(now.echo_num() + 1).added_bytes(), now.added_bytes()) << step.what;
    if (step.kept) kept.push_back(std::move(now));
  }
}


TEST(FrameRoundTrip, RandomSessionsThroughTheServerMessage) {
  constexpr int kSeeds = 40;
  constexpr int kFrames = 8;
  int failures = 0;
  // The test stops after three failures in total so that one fault does not flood the output.
  for (int seed = 0; seed < kSeeds && failures < 3; ++seed) {
    // Used only to draw the size from the seed. The session generator below starts from the same
    // seed again with that size.
    sessiontest::SessionGen sizes(static_cast<std::uint32_t>(seed) + 1000, 0, 0);
    // Columns run from 3 to 42 and rows from 2 to 13.
    const int cols = 3 + static_cast<int>(sizes.below(40));
    const int rows = 2 + static_cast<int>(sizes.below(12));
    sessiontest::SessionGen gen(static_cast<std::uint32_t>(seed) + 1000, cols, rows);
    Terminal t = terminal(static_cast<std::uint16_t>(cols), static_cast<std::uint16_t>(rows));
    // acked is the state the client last received; the first frame is a diff against the initial
    // state.
    State acked = State::initial();
    Screen client = client_screen(80, 24);
    State lag_acked = State::initial();  // a client that takes every other frame
    Screen lag_client = client_screen(80, 24);
    for (int k = 1; k <= kFrames && failures < 3; ++k) {
      for (const std::string& chunk : gen.chunks(gen.burst(1 + static_cast<int>(gen.below(12))))) t.feed(chunk);
      if (k == 1) {  // the clients' windows have the shell's size
        client = client_screen(cols, rows);
        lag_client = client_screen(cols, rows);
      }
      if (k > 1 && gen.chance(15)) {
        // The client's window changed size: its terminal is redrawn in full.
        const auto c = static_cast<std::uint16_t>(3 + gen.below(40));
        const auto r = static_cast<std::uint16_t>(2 + gen.below(12));
        // If the size is unchanged the clients keep their screens, but the terminal is still
        // resized so that path runs either way.
        if (c != t.screen.cols() || r != t.screen.rows()) {
          client = client_screen(c, r);
          lag_client = client_screen(c, r);
        }
        t.resize(c, r);
      }
      const State now = snapshot(t);
      // The message is a diff from the acknowledged state; its terminal stream is fed to the
      // client in random chunks.
      const std::string stream = stream_of(now.diff_from(acked));
      for (const std::string& chunk : gen.chunks(stream)) client.feed(chunk);
      // Whatever the client queued while it was fed is thrown away each frame and plays no part in
      // the comparison.
      client.queues = Queues{};
      // Compared with the terminal's own screen, so a fault of the copy shows.
      std::string diffs = sessiontest::compare_client(client, t.screen);
      if (client.integration.title != t.screen.integration.title) diffs += "title\n";
      if (!diffs.empty()) {
        ++failures;
        ADD_FAILURE() << "seed " << seed << " frame " << k << ":\n" << diffs << escape_bytes(stream).substr(0, 3000);
      }
      // The full-rate client acknowledges every frame.
      acked = now;
      // On odd frames only, the lagging client gets one diff from the state it last had, which
      // spans two frames of change.
      if (k % 2 == 1) {
        const std::string lag_stream = stream_of(now.diff_from(lag_acked));
        lag_client.feed(lag_stream);
        lag_client.queues = Queues{};
        const std::string lag_diffs = sessiontest::compare_client(lag_client, t.screen);
        if (!lag_diffs.empty()) {
          ++failures;
          ADD_FAILURE() << "seed " << seed << " lagging to frame " << k << ":\n" << lag_diffs;
        }
        lag_acked = now;
      }
    }
  }
}

// Arbitrary shell output (random bytes, biased towards the bytes of escape
// sequences) never breaks a frame: under the sanitizers each frame is made
// from the previous one and from the initial state; a client fed every frame
// shows the terminal's screen, and a full redraw leaves a whole screen.
TEST(FrameRoundTrip, ArbitraryOutputNeverBreaksAFrame) {
  // Bytes from escape sequences and control codes, plus the start of a CJK character and a
  // combining accent.
  static constexpr char kBiased[] = "\x1b[;?>=0123456789mHJKLMPX@rSTDEM78lh\r\n\t\b\a]\\ \x07\xe4\xb8\xad\xcc\x81";
  std::mt19937 rng(99);
  int failures = 0;
  for (int round = 0; round < 60 && failures < 3; ++round) {
    Terminal t = terminal(static_cast<std::uint16_t>(2 + rng() % 30), static_cast<std::uint16_t>(2 + rng() % 10));
    State prev = State::initial();
    Screen steady = client_screen(t.screen.cols(), t.screen.rows());
    for (int frame = 0; frame < 8; ++frame) {
      // Each frame is 1 to 400 bytes, about a third of them fully random and the rest taken from
      // kBiased.
      std::string bytes(1 + rng() % 400, '\0');
      for (char& b : bytes) b = rng() % 3 == 0 ? static_cast<char>(rng()) : kBiased[rng() % (sizeof kBiased - 1)];
      t.feed(bytes);
      // About one frame in eight resizes the terminal, to any size from 1 by 1 up to 40 by 12.
      if (rng() % 8 == 0) {
        const auto c = static_cast<std::uint16_t>(1 + rng() % 40);
        const auto r = static_cast<std::uint16_t>(1 + rng() % 12);
        if (c != t.screen.cols() || r != t.screen.rows()) steady = client_screen(c, r);
        t.resize(c, r);
      }
      const State now = snapshot(t);
      // The incremental message, a diff from the previous frame's state.
      const std::string message = now.diff_from(prev);
      if (frame == 0) {
        // The first frame is a diff from the initial state, so it carries the capability header;
        // these two bytes appear in that header in the golden test.
        EXPECT_NE(message.find("\xE2\x06"), std::string::npos) << "a fresh start names the program";
      }
      // A new client fed the full message from the initial state must keep its own invariants.
      Screen client = client_screen(now.screen->cols(), now.screen->rows());
      client.feed(stream_of(now.diff_from(State::initial())));
      EXPECT_TRUE(client.verify_invariants().empty()) << client.verify_invariants();
      // The steady client receives only the incremental messages and must still show the
      // terminal's screen.
      steady.feed(stream_of(message));
      steady.queues = Queues{};
      const std::string d = sessiontest::compare_client(steady, t.screen);
      if (!d.empty()) {
        ++failures;
        ADD_FAILURE() << "round " << round << " frame " << frame << "\n"
                      << d << escape_bytes(stream_of(message)).substr(0, 2000);
      }
      prev = now;
    }
  }
}

}  // namespace
}  // namespace quenlar
