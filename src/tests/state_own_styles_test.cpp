// Output that gives every cell a style of its own, over a window with more
// cells than the style table deduplicates, redrawn again and again: the host
// keeps every colour, a client brought along by the diffs shows them, the
// states count what the styles cost, and collections keep the table to what
// the screen and the states hold, and at a quiet moment to what the screen
// holds. A direct colour alone is its own style id;
// a colour on a background of its own takes an entry.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "bench/own_styles.hpp"
#include "fuzz/src/server_message_reader.hpp"
#include "src/state/snapshot.hpp"
#include "src/state/state.hpp"
#include "src/state/terminal.hpp"
#include "src/tests/screen_check.hpp"

namespace quenlar {
namespace {

// More cells than the table's deduplicated part holds.
constexpr std::uint16_t kCols = 320;
constexpr std::uint16_t kRows = 240;
constexpr std::size_t kCells = std::size_t{kCols} * kRows;
static_assert(kCells > StyleTable::kMaxInterned);
// Output goes in reads of this size, a snapshot after every few.
constexpr std::size_t kRead = 8192;
constexpr std::size_t kReadsPerFrame = 8;

TEST(OwnStyles, EveryColourKeptAndSentWhileTheTableStaysBounded) {
  for (const bool backgrounds : {false, true}) {
    Terminal t = Terminal::create(kCols, kRows, QueryColors{});
    Screen client(kCols, kRows);
    client.features.link_ids = true;
    client.features.background_erase = true;
    State sent = State::initial();
    std::uint32_t next_colour = 1;
    for (int redraw = 0; redraw < 4; ++redraw) {
      const std::uint32_t first = next_colour;
      const std::string frame = bench::own_style_frame(kCols, kRows, next_colour, backgrounds);
      for (std::size_t at = 0, reads = 0; at < frame.size(); at += kRead) {
        (void)t.feed(std::string_view(frame).substr(at, kRead));
        if (++reads % kReadsPerFrame != 0 && at + kRead < frame.size()) continue;
        State now = snapshot(t);
        const std::string message = now.diff_from(sent);
        const auto view = fuzz::read_server_message(message);
        ASSERT_TRUE(view.has_value());
        client.feed(view->screen);
        sent = std::move(now);
      }
      std::uint32_t colour = first;
      for (std::int32_t r = 0; r < kRows; ++r) {
        for (std::int32_t c = 0; c < kCols; ++c) {
          const Style got = t.screen.style_of(t.screen.cell(r, c));
          ASSERT_EQ(got.fg, direct_color(colour >> 16, colour >> 8, colour)) << redraw << ": " << r << "," << c;
          const std::uint32_t turned = ~colour & 0xFFFFFF;
          ASSERT_EQ(got.bg, backgrounds ? direct_color(turned >> 16, turned >> 8, turned) : kDefaultColor);
          ++colour;
        }
      }
      EXPECT_EQ(sessiontest::compare_client(client, t.screen), "") << "redraw " << redraw;

      // The screen and the last state hold a frame each, at most; what a
      // collection has not freed yet is a share of that, and one read's worth.
      const StyleTable& styles = t.screen.styles();
      const std::size_t bound =
          backgrounds ? 2 * kCells + 2 * kCells / StyleTable::kCollectionLiveDivisor + kRead : 0;
      EXPECT_LE(styles.size(), bound) << "redraw " << redraw;
    }
    if (backgrounds) {
      EXPECT_GT(t.screen.styles().collections(), 0u);
      EXPECT_GT(t.screen.styles().spare(), 0u);
    }
  }
}

TEST(OwnStyles, AQuietMomentLeavesTheTableWhatTheScreenHolds) {
  Terminal t = Terminal::create(kCols, kRows, QueryColors{});
  std::uint32_t next_colour = 1;
  // Frames go by under states that a client acknowledges a few behind, so
  // parts of several frames are held at every collection; then it catches
  // up.
  constexpr std::size_t kUnacknowledged = 4;
  std::deque<State> states;
  for (int frame = 0; frame < 4; ++frame) {
    const std::string bytes = bench::own_style_frame(kCols, kRows, next_colour, true);
    for (std::size_t at = 0; at < bytes.size(); at += kRead * kReadsPerFrame) {
      (void)t.feed(std::string_view(bytes).substr(at, kRead * kReadsPerFrame));
      states.push_back(snapshot(t));
      if (states.size() > kUnacknowledged) states.pop_front();
    }
  }
  const State acked = states.back();
  states.clear();
  std::vector<Style> shown;
  for (std::int32_t r = 0; r < kRows; ++r) {
    for (std::int32_t c = 0; c < kCols; ++c) shown.push_back(t.screen.style_of(t.screen.cell(r, c)));
  }
  const StyleTable& styles = t.screen.styles();
  const std::size_t before = styles.storage_bytes();

  t.settle_storage();
  // The screen's own styles and the pen's, in about as many pages as they
  // fill.
  EXPECT_GE(styles.size(), kCells);
  EXPECT_LE(styles.size(), kCells + 2);
  const std::size_t pages_needed = (styles.size() + 1023) / 1024;
  EXPECT_LE(styles.pages(), pages_needed + pages_needed / 8) << "of " << before << " bytes before";
  EXPECT_LT(styles.storage_bytes(), before);
  std::size_t at = 0;
  for (std::int32_t r = 0; r < kRows; ++r) {
    for (std::int32_t c = 0; c < kCols; ++c) {
      ASSERT_EQ(t.screen.style_of(t.screen.cell(r, c)), shown[at++]) << r << "," << c;
    }
  }
  // The held ids kept their numbers: the state acknowledged last is still
  // the screen.
  EXPECT_EQ(snapshot(t).diff_from(acked), acked.diff_from(acked));
}

TEST(OwnStyles, AStateCountsTheSpareStylesOfItsRows) {
  Terminal t = Terminal::create(kCols, kRows, QueryColors{});
  std::uint32_t next_colour = 1;
  (void)snapshot(t);
  (void)t.feed(bench::own_style_frame(kCols, kRows, next_colour, true));
  const State first = snapshot(t);
  (void)t.feed(bench::own_style_frame(kCols, kRows, next_colour, true));
  const State second = snapshot(t);
  // The second frame's styles are nearly all spare entries: the state's
  // rows cost their cells and those entries.
  EXPECT_GE(second.added_bytes(), kCells * (sizeof(Cell) + StyleTable::kEntryBytes) * 9 / 10);
  EXPECT_GE(first.added_bytes(), kCells * sizeof(Cell));
}

}  // namespace
}  // namespace quenlar
