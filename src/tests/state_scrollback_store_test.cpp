// The scrollback store following a Screen's history: numbering by absolute
// line, the ring limit, refresh of the newest row, resets, the window the
// diff reads, table compaction and the rebuild after a failed holder.

#include "src/state/scrollback_store.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quenlar {
namespace {

constexpr std::int32_t kCols = 10;

Row text_row(const std::string& text, std::int32_t width = kCols) {
  Row row = blank_row(width);
  for (std::size_t i = 0; i < text.size() && i < row.size(); ++i) row[i].set_ch(static_cast<unsigned char>(text[i]));
  return row;
}

std::string row_text(RowView row) {
  std::string out;
  for (std::size_t i = 0; i < row.size(); ++i) out += static_cast<char>(row[i].ch());
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// What scrolling one row off the grid does to the history.
void scroll_in(Screen& s, Row row) {
  s.content.history.push_back(std::move(row));
  ++s.content.history_lines;
  s.content.history.trim_to(s.content.history_limit);
}

void scroll_lines(Screen& s, int first, int count) {
  for (int i = first; i < first + count; ++i) scroll_in(s, text_row("L" + std::to_string(i)));
}

Screen history_screen() {
  Screen s(kCols, 4);
  s.content.history_limit = 1000;
  return s;
}

TEST(ScrollbackStore, ManyRowsInOneUpdateKeepTheNewestUpToTheLimit) {
  Screen s = history_screen();
  ScrollbackStore store(300);
  store.reset(s);
  scroll_lines(s, 0, 1000);
  store.update(s);
  ASSERT_EQ(store.ring().size(), 300u);
  EXPECT_EQ(store.line_count(), 1000u);
  EXPECT_EQ(row_text(store.ring().row(0)), "L700");
  EXPECT_EQ(row_text(store.ring().back()), "L999");

  const HistoryWindow all = store.window(0, 1000);
  EXPECT_EQ(all.first, 700u);
  ASSERT_EQ(all.rows.size(), 300u);
  const HistoryWindow newest = store.window(950, 1000);
  EXPECT_EQ(newest.first, 950u);
  ASSERT_EQ(newest.rows.size(), 50u);
  EXPECT_EQ(row_text(newest.rows[0]), "L950");
}

TEST(ScrollbackStore, SingleScrollsAppendAndAnEmptyUpdateRefreshesTheNewestRow) {
  Screen s = history_screen();
  ScrollbackStore store(300);
  store.reset(s);
  for (int i = 0; i < 5; ++i) {
    scroll_lines(s, i, 1);
    store.update(s);
    ASSERT_EQ(store.ring().size(), static_cast<std::size_t>(i + 1));
    EXPECT_EQ(store.line_count(), static_cast<std::uint64_t>(i + 1));
  }
  // The newest history row changes in place (a print that wraps marks it).
  s.content.history.back().back().set(CellFlag::Wrapped);
  s.content.history.back()[3].set_ch('z');
  store.update(s);
  ASSERT_EQ(store.ring().size(), 5u);
  EXPECT_EQ(row_text(store.ring().back()), "L4 z");
  EXPECT_TRUE(store.ring().back().back().has(CellFlag::Wrapped));
  EXPECT_EQ(row_text(store.ring().row(3)), "L3");
}

TEST(ScrollbackStore, RowsAreCopiedAtTheScreenWidth) {
  Screen s = history_screen();
  ScrollbackStore store(10);
  store.reset(s);
  scroll_in(s, text_row("wide row beyond the width", 30));  // kept width from an older size
  scroll_in(s, text_row("ab", 3));
  store.update(s);
  ASSERT_EQ(store.ring().size(), 2u);
  for (const Row& r : store.ring()) EXPECT_EQ(r.size(), static_cast<std::size_t>(kCols));
  EXPECT_EQ(row_text(store.ring().row(0)), "wide row b");
  EXPECT_EQ(store.row_width(), kCols);
}

TEST(ScrollbackStore, ResetForgetsOlderLines) {
  Screen s = history_screen();
  ScrollbackStore store(300);
  store.reset(s);
  scroll_lines(s, 0, 20);
  store.update(s);
  store.reset(s);  // what every resize does
  EXPECT_TRUE(store.ring().empty());
  EXPECT_TRUE(store.window(10, 20).rows.empty());
  scroll_lines(s, 20, 3);
  store.update(s);
  const HistoryWindow w = store.window(10, 23);
  EXPECT_EQ(w.first, 20u);
  ASSERT_EQ(w.rows.size(), 3u);
  EXPECT_EQ(row_text(w.rows[0]), "L20");
}

TEST(ScrollbackStore, AChangedWidthResetsTheStore) {
  Screen s = history_screen();
  ScrollbackStore store(300);
  store.reset(s);
  scroll_lines(s, 0, 5);
  store.update(s);
  Screen narrower(kCols - 2, 4);
  narrower.content = s.content;
  store.update(narrower);
  EXPECT_TRUE(store.ring().empty());
  EXPECT_EQ(store.row_width(), kCols - 2);
  EXPECT_EQ(store.line_count(), 5u);
}

TEST(ScrollbackStore, ErasedHistoryDropsEveryStoredRow) {
  Screen s = history_screen();
  ScrollbackStore store(300);
  store.reset(s);
  scroll_lines(s, 0, 8);
  store.update(s);
  s.content.history.clear();  // erase the scrollback (ED 3); history_lines stays
  store.update(s);
  EXPECT_TRUE(store.ring().empty());
  scroll_lines(s, 8, 2);
  store.update(s);
  const HistoryWindow w = store.window(0, 10);
  EXPECT_EQ(w.first, 8u);
  ASSERT_EQ(w.rows.size(), 2u);
  EXPECT_EQ(row_text(w.rows[1]), "L9");
  // Rows without ids take no copy: the store shares the history's cells.
  EXPECT_EQ(w.rows[1].written().data(), s.content.history.back().data());
}

TEST(ScrollbackStore, HistoryAtItsLimitIsContinued) {
  // Rows that leave the history by its limit are not a loss to the store.
  Screen s = history_screen();
  s.content.history_limit = 6;
  ScrollbackStore store(4);
  store.reset(s);
  scroll_lines(s, 0, 6);
  store.update(s);
  scroll_lines(s, 6, 2);
  store.update(s);
  ASSERT_EQ(store.ring().size(), 4u);
  EXPECT_EQ(row_text(store.ring().row(0)), "L4");
  EXPECT_EQ(row_text(store.ring().back()), "L7");
}

TEST(ScrollbackStore, WindowEdges) {
  Screen s = history_screen();
  ScrollbackStore store(5);
  store.reset(s);
  scroll_lines(s, 0, 12);  // stored: lines 7 to 11
  store.update(s);
  struct Case {
    std::uint64_t from, to, first;
    std::size_t rows;
    std::string oldest;
  };
  for (const Case& c : {
           Case{0, 12, 7, 5, "L7"},     // older lines are gone
           Case{9, 12, 9, 3, "L9"},     // a tail
           Case{8, 10, 8, 2, "L8"},     // a range that ends before the newest
           Case{12, 12, 12, 0, ""},     // nothing new
           Case{11, 13, 11, 0, ""},     // to beyond line_count: nothing
           Case{10, 5, 5, 0, ""},       // from after to: first is at most to
           Case{0, 3, 3, 0, ""},        // wholly before the stored lines
       }) {
    const HistoryWindow w = store.window(c.from, c.to);
    EXPECT_EQ(w.first, c.first) << c.from << ".." << c.to;
    ASSERT_EQ(w.rows.size(), c.rows) << c.from << ".." << c.to;
    if (c.rows > 0) {
      EXPECT_EQ(row_text(w.rows[0]), c.oldest);
    }
  }
}

TEST(ScrollbackStore, SetLimitDropsTheOldestRows) {
  Screen s = history_screen();
  ScrollbackStore store(10);
  store.reset(s);
  scroll_lines(s, 0, 10);
  store.update(s);
  store.set_limit(3);
  ASSERT_EQ(store.ring().size(), 3u);
  EXPECT_EQ(row_text(store.ring().row(0)), "L7");
  EXPECT_EQ(store.window(0, 10).first, 7u);
  store.set_limit(50);
  scroll_lines(s, 10, 20);
  store.update(s);
  EXPECT_EQ(store.ring().size(), 23u);
}

TEST(ScrollbackStore, TablesAreCompactedOnceTheyDouble) {
  Screen s = history_screen();
  s.content.history_limit = 5000;
  s.features.link_ids = true;
  ScrollbackStore store(1500);
  store.reset(s);
  // Rows of one distinct link each; after 2049 of them the ring holds the
  // newest 1500, and only their links survive the compaction.
  auto scroll_linked = [&s](int first, int count) {
    for (int i = first; i < first + count; ++i) {
      s.tables.links.uris.push_back("https://example/" + std::to_string(i));
      s.tables.links.ids.push_back("");
      Row row = text_row("link");
      Style linked;
      linked.link = static_cast<std::uint32_t>(s.tables.links.uris.size());
      row[0].set_style(s.styles().intern(linked));
      scroll_in(s, std::move(row));
    }
  };
  // Each update is followed by a frame, which packs the stored rows.
  auto update = [&] {
    store.update(s);
    store.pack_pending();
  };
  scroll_linked(0, 2048);
  update();
  EXPECT_EQ(store.compactions(), 0u);
  EXPECT_EQ(store.tables().tables.links.uris.size(), 1500u);  // only the stored rows' links were copied

  // Link entries accumulate over updates until they pass 2048.
  scroll_linked(2048, 548);
  update();
  EXPECT_EQ(store.compactions(), 0u);
  EXPECT_EQ(store.tables().tables.links.uris.size(), 2048u);
  scroll_linked(2596, 1);
  update();
  EXPECT_EQ(store.compactions(), 1u);
  EXPECT_EQ(store.links_after_compaction(), 1500u);
  EXPECT_TRUE(store.tables().features.link_ids);
  // Every stored row still names its own link.
  const Screen& t = store.tables();
  for (std::size_t i = 0; i < store.ring().size(); ++i) {
    const std::uint32_t id = t.style_of(store.ring().row(i)[0]).link;
    ASSERT_GT(id, 0u);
    EXPECT_EQ(t.tables.links.uris[id - 1], "https://example/" + std::to_string(1097 + i));
  }
  // The next compaction waits for twice the surviving count.
  scroll_linked(2597, 1500);
  update();
  EXPECT_EQ(store.compactions(), 1u);
  scroll_linked(4097, 1);
  update();
  EXPECT_EQ(store.compactions(), 2u);
}

TEST(ScrollbackStore, AFailedHolderLeavesItRebuiltEmpty) {
  Screen s = history_screen();
  SharedScrollbackStore shared(300);
  {
    ScrollbackStoreGuard g = shared.lock();
    g->reset(s);
    scroll_lines(s, 0, 5);
    g->update(s);
  }
  try {
    ScrollbackStoreGuard g = shared.lock();
    g->set_limit(200);
    throw std::runtime_error("failure half way through an operation");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(shared.failed());
  {
    ScrollbackStoreGuard g = shared.lock();
    EXPECT_FALSE(shared.failed());
    EXPECT_TRUE(g->ring().empty());
    EXPECT_EQ(g->limit(), 200u);
    EXPECT_EQ(g->row_width(), 0);
    // The next update sees a width of 0 and resets; rows scroll in again after it.
    g->update(s);
    EXPECT_TRUE(g->ring().empty());
    scroll_lines(s, 5, 2);
    g->update(s);
    EXPECT_EQ(g->window(0, 7).first, 5u);
    EXPECT_EQ(g->ring().size(), 2u);
  }
}

}  // namespace
}  // namespace quenlar
