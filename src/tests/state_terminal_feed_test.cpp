// Terminal::feed through the emulator: sequences split across chunks, answers
// in the same call, relayed OSC sequences, the passthrough pass limit, and
// any chunking of a stream giving the same Screen.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/testing/bytes.hpp"
#include "src/state/terminal.hpp"

namespace quenlar {
namespace {

Terminal make_terminal() { return Terminal::create(20, 6, QueryColors{}); }

// A tmux passthrough string around `inner`, whose ESCs travel doubled.
std::string tmux_wrap(const std::string& inner) {
  std::string out = "\x1bPtmux;";
  for (const char c : inner) {
    if (c == '\x1b') out += '\x1b';
    out += c;
  }
  return out + "\x1b\\";
}

TEST(TerminalFeed, CharacterSplitAcrossChunksPrintsOnce) {
  Terminal t = make_terminal();
  t.feed("\xE2\x82");
  EXPECT_EQ(t.screen.cell(0, 0), kBlankCell);
  EXPECT_EQ(t.screen.parser.utf8_tail, "\xE2\x82");
  t.feed("\xAC");
  EXPECT_EQ(t.screen.cell(0, 0).ch(), 0x20ACu);
  EXPECT_EQ(t.screen.cursor.cursor_col, 1);
  EXPECT_TRUE(t.screen.parser.utf8_tail.empty());
}

TEST(TerminalFeed, EscapeSequenceSplitAcrossChunksActsAsOne) {
  Terminal t = make_terminal();
  t.feed("\x1b[3");
  t.feed("1mx");
  EXPECT_EQ(t.screen.cell(0, 0).ch(), static_cast<std::uint32_t>('x'));
  EXPECT_EQ(t.screen.style_of(t.screen.cell(0, 0)).fg, 1);
  EXPECT_EQ(t.screen.cursor.cursor_col, 1);
}

TEST(TerminalFeed, QueryIsAnsweredInTheSameCall) {
  Terminal t = make_terminal();
  EXPECT_EQ(testing::escape_bytes(t.feed("ab\x1b[c")), testing::escape_bytes("\x1b[?62c"));
  EXPECT_EQ(t.feed("cd"), "");
}

TEST(TerminalFeed, RelayedSequencesAndBellsFromShellOutput) {
  Terminal t = make_terminal();
  t.feed("\x1b]9;done\a\x07\x1b]133;A\x1b\\\x07\x1b]777;notify;t;b\a");
  EXPECT_EQ(t.bell_count, 2u);
  ASSERT_NE(t.osc9_last, nullptr);
  EXPECT_EQ(*t.osc9_last, "\x1b]9;done\a");
  ASSERT_NE(t.osc777_last, nullptr);
  EXPECT_EQ(*t.osc777_last, "\x1b]777;notify;t;b\a");
  ASSERT_EQ(t.osc133_log->size(), 1u);
  EXPECT_EQ(*t.osc133_log->front(), "\x1b]133;A\x1b\\");
}

TEST(TerminalFeed, ClipboardWriteFromShellOutput) {
  Terminal t = make_terminal();
  t.feed("\x1b]52;c;aGVsbG8=\a");
  ASSERT_NE(t.clipboard_last, nullptr);
  EXPECT_EQ(t.clipboard_last->data, "aGVsbG8=");
  EXPECT_EQ(t.clipboard_count, 1u);
}

TEST(TerminalFeed, PassthroughGetsSixteenPassesPerCall) {
  // Passthrough content waiting from before: n levels of nesting need n + 1
  // passes to reach the printed X.
  struct Case {
    int levels;
    bool printed_first;
  };
  for (const Case c : {Case{15, true}, Case{16, false}}) {
    Terminal t = make_terminal();
    std::string waiting = "X";
    for (int i = 0; i < c.levels; ++i) waiting = tmux_wrap(waiting);
    t.screen.parser.tmux_passthrough = waiting;
    t.feed("");
    EXPECT_EQ(t.screen.cell(0, 0).ch() == 'X', c.printed_first) << c.levels << " levels";
    EXPECT_EQ(t.screen.parser.tmux_passthrough.empty(), c.printed_first) << c.levels << " levels";
    t.feed("");
    EXPECT_EQ(t.screen.cell(0, 0).ch(), static_cast<std::uint32_t>('X')) << c.levels << " levels";
    EXPECT_TRUE(t.screen.parser.tmux_passthrough.empty());
  }
  // Passthrough written by the shell itself is parsed in the same call.
  Terminal t = make_terminal();
  t.feed(tmux_wrap("\x1b[31mY"));
  EXPECT_EQ(t.screen.cell(0, 0).ch(), static_cast<std::uint32_t>('Y'));
  EXPECT_EQ(t.screen.style_of(t.screen.cell(0, 0)).fg, 1);
}

std::string numbered_lines(int first, int count) {
  std::string out;
  for (int i = first; i < first + count; ++i) out += "n" + std::to_string(i) + "\r\n";
  return out;
}

std::string stored_text(RowView row) {
  std::string out;
  for (std::size_t i = 0; i < row.size(); ++i) out += static_cast<char>(row[i].ch());
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST(TerminalFeed, StoreFollowsScrolledOutputAndErasedScrollback) {
  Terminal t = make_terminal();  // 6 rows: line i scrolls off once line i + 5 ends
  t.feed(numbered_lines(0, 1005));
  {
    auto g = t.store->lock();
    ASSERT_EQ(g->ring().size(), 300u);
    EXPECT_EQ(g->line_count(), 1000u);
    const HistoryWindow w = g->window(0, g->line_count());
    EXPECT_EQ(w.first, 700u);
    EXPECT_EQ(stored_text(w.rows.front()), "n700");
    EXPECT_EQ(stored_text(w.rows.back()), "n999");
  }
  t.feed("\x1b[3J");  // the history is erased, its line count stays
  EXPECT_TRUE(t.store->lock()->ring().empty());
  t.feed(numbered_lines(1005, 2));
  auto g = t.store->lock();
  const HistoryWindow w = g->window(990, g->line_count());
  EXPECT_EQ(w.first, 1000u);
  ASSERT_EQ(w.rows.size(), 2u);
  EXPECT_EQ(stored_text(w.rows.front()), "n1000");
}

// What a chunking must not change.
struct Observed {
  std::vector<Row> grid;
  CursorState cursor;
  Margins margins;
  Modes modes;
  Content content;
  Tables tables;
  ShellIntegration integration;
  ParserFields parser;
  std::string replies;
  std::uint64_t bells = 0, osc9 = 0, osc133 = 0;
  friend bool operator==(const Observed&, const Observed&) = default;
};

Observed observe(const Terminal& t, std::string replies) {
  Observed o{t.screen.grid(),       t.screen.cursor,  t.screen.margins, t.screen.modes,
             t.screen.content,      t.screen.tables,  t.screen.integration, t.screen.parser,
             std::move(replies),    t.bell_count,     t.osc9_count,     t.osc133_count};
  // Scratch buffers keep whatever the last decode left in them.
  o.parser.decode_buffer.clear();
  o.parser.utf8_scratch.clear();
  return o;
}

TEST(TerminalFeed, AnyChunkingGivesTheSameScreen) {
  std::string stream = "\x1b[2;5Hstart\x1b[K\x1b[3A\x1b[2L\r\n";
  for (int i = 0; i < 12; ++i) {
    stream += "line " + std::to_string(i) + " \xE2\x82\xAC \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 e\xCC\x81\r\n";
    stream += "\x1b[1;3" + std::to_string(i % 8) + "mcolour\x1b[0m \x1b]8;id=" + std::to_string(i) +
              ";https://example/\x1b\\link\x1b]8;;\x1b\\\r\n";
    stream += "\x1b]2;title " + std::to_string(i) + "\a\x07\x1b[c\x1b]9;n\x1b\\\x1b]133;B\a";
    stream += "\xC3\x28\xE2\x28\xA1\xFF";  // broken sequences too
    stream += std::string(25, 'w') + "\x1b[1K\r\n";
  }
  // Passthrough content is parsed at the end of the chunk that completes it,
  // so only at the very end does its place not depend on the chunking.
  stream += tmux_wrap("\x1b[4mtmux\x1b[24m");
  Terminal whole = make_terminal();
  const std::string whole_replies = whole.feed(stream);
  const Observed want = observe(whole, whole_replies);
  EXPECT_GT(want.content.history_lines, 0u);

  std::mt19937 rng(61);
  for (int round = 0; round < 40; ++round) {
    Terminal t = make_terminal();
    std::string replies;
    std::size_t i = 0;
    const std::size_t max_chunk = round < 2 ? 1 : 1 + static_cast<std::size_t>(round) * 3;
    std::uniform_int_distribution<std::size_t> size(round < 2 ? 1 : 0, max_chunk);
    while (i < stream.size()) {
      const std::size_t n = std::min(size(rng), stream.size() - i);
      replies += t.feed(std::string_view(stream).substr(i, n));
      i += n;
    }
    const Observed got = observe(t, replies);
    ASSERT_TRUE(got == want) << "round " << round << " with chunks up to " << max_chunk << ": grid "
                             << (got.grid == want.grid) << " cursor " << (got.cursor == want.cursor) << " modes "
                             << (got.modes == want.modes) << " content " << (got.content == want.content)
                             << " tables " << (got.tables == want.tables) << " integration "
                             << (got.integration == want.integration) << " parser " << (got.parser == want.parser)
                             << " replies " << (got.replies == want.replies);
  }
}

}  // namespace

// The image work allowed per chunk starts afresh with every chunk: a chunk
// that used it all up must not keep later chunks from placing images.
TEST(TerminalFeed, ImageWorkBudgetStartsAfreshEveryChunk) {
  Terminal t = make_terminal();
  // A sixel with raster attributes only: 8 x 2048 pixels, 128 rows of cells.
  const std::string tall_sixel = "\x1bP0;0;0q\"1;1;8;2048\x1b\\";
  std::string exhausting;
  for (int i = 0; i < 200; ++i) exhausting += tall_sixel;
  t.feed(exhausting);
  const std::uint64_t lines_before = t.screen.content.history_lines;
  t.feed(tall_sixel);
  EXPECT_GT(t.screen.content.history_lines, lines_before) << "the next chunk's image was refused";
}

}  // namespace quenlar
