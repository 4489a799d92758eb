// The style table: one id per style while there is room, every field read
// back, spare entries past the deduplicated part, and collections that free
// what nothing holds and let go of the pages and the index room it used.

#include "vt/src/screen/grid/style_table.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quenlar {
namespace {

Style with_fg(CellColor fg) {
  Style s;
  s.fg = fg;
  return s;
}

// A direct colour of its own for each n, on a palette background (so it is
// no inline style).
Style nth(std::uint32_t n) {
  Style s = with_fg(direct_color(n >> 16, n >> 8, n));
  s.bg = 1;
  return s;
}

TEST(StyleTable, EachStyleHasOneIdAndReadsBackWhole) {
  StyleTable table;
  const std::vector<Style> styles = {
      with_fg(0),
      with_fg(255),
      Style{direct_color(255, 255, 255), 0, kDefaultColor, 0, 0, UnderlineStyle::None, 0},
      Style{direct_color(0, 0, 0), direct_color(9, 9, 9), kDefaultColor, 0, 0, UnderlineStyle::None, 0},
      Style{kDefaultColor, 7, kDefaultColor, 0, 0, UnderlineStyle::None, 0},
      Style{kDefaultColor, kDefaultColor, direct_color(1, 2, 3), 0, 0, UnderlineStyle::Dashed, 0},
      Style{1, 2, 3, 0, kStyleFlags, UnderlineStyle::Curly, 0},
      Style{kDefaultColor, kDefaultColor, kDefaultColor, 0, CellFlag::Hidden, UnderlineStyle::None, 0},
      Style{kDefaultColor, kDefaultColor, kDefaultColor, 1, 0, UnderlineStyle::None, 0},
      Style{5, kDefaultColor, kDefaultColor, 0xFFFFFFFF, CellFlag::Bold, UnderlineStyle::Single, 0},
  };
  EXPECT_EQ(table.intern(kDefaultStyle), kDefaultStyleId);
  std::vector<StyleId> ids;
  for (const Style& s : styles) ids.push_back(table.intern(s));
  for (std::size_t i = 0; i < styles.size(); ++i) {
    EXPECT_EQ(table[ids[i]], styles[i]) << i;
    EXPECT_EQ(table.intern(styles[i]), ids[i]) << "asked again: " << i;
    EXPECT_TRUE(table.holds(ids[i])) << i;
    EXPECT_EQ((ids[i] & kLinkStyleTag) != 0, styles[i].link != 0) << i;
    EXPECT_EQ(ids[i] & kSpareStyleTag, 0u) << i;
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]) << i << " and " << j;
  }
  EXPECT_EQ(table.intern(kDefaultStyle), kDefaultStyleId) << "after others";
  EXPECT_EQ(table.size(), styles.size());
  EXPECT_FALSE(table.collection_due()) << "a table with room is never collected";
}

TEST(StyleTable, ADirectColourAndCommonFlagsAreTheirOwnId) {
  StyleTable table(StyleTableLimits{1, 8});
  Style fg = with_fg(direct_color(1, 2, 3));
  fg.flags = CellFlag::Bold | CellFlag::Inverse;
  Style bg;
  bg.bg = direct_color(255, 0, 128);
  bg.flags = CellFlag::Italic | CellFlag::Faint;
  for (const Style& s : {fg, bg, with_fg(direct_color(0, 0, 0)), with_fg(direct_color(255, 255, 255))}) {
    const StyleId id = table.intern(s);
    EXPECT_NE(id & kInlineStyleTag, 0u);
    EXPECT_EQ(id & kStyleTags, 0u);
    EXPECT_EQ(table[id], s);
    EXPECT_TRUE(table.holds(id));
  }
  EXPECT_EQ(table.size(), 0u) << "no entry taken";
  // Anything more is an entry: two colours, another flag, a link, an
  // underline, a palette colour.
  Style two = fg;
  two.bg = 4;
  Style blink = fg;
  blink.flags = CellFlag::Blink;
  Style linked = fg;
  linked.link = 1;
  Style underlined = fg;
  underlined.ul_style = UnderlineStyle::Single;
  for (const Style& s : {two, blink, linked, underlined, with_fg(3)}) {
    const StyleId id = table.intern(s);
    EXPECT_EQ(id & kInlineStyleTag, 0u);
    EXPECT_EQ(table[id], s);
  }
}

TEST(StyleTable, PastTheDeduplicatedPartStylesGetSpareEntries) {
  StyleTable table(StyleTableLimits{3, 8});
  const StyleId first = table.intern(nth(1));
  (void)table.intern(nth(2));
  (void)table.intern(nth(3));
  ASSERT_EQ(table.interned(), 3u);

  // A new style: an entry of its own, its colour exact.
  const StyleId spare = table.intern(nth(4));
  EXPECT_NE(spare & kSpareStyleTag, 0u);
  EXPECT_EQ(table[spare], nth(4));
  EXPECT_TRUE(table.holds(spare));
  // A style of the deduplicated part keeps its one id.
  EXPECT_EQ(table.intern(nth(1)), first);
  // A pen that goes back and forth between two new styles reuses their
  // entries.
  const StyleId five = table.intern(nth(5));
  EXPECT_EQ(table.intern(nth(4)), spare);
  EXPECT_EQ(table.intern(nth(5)), five);
  EXPECT_EQ(table.spare(), 2u);
  // A linked style past the cap is tagged both ways.
  Style linked = nth(6);
  linked.link = 9;
  const StyleId both = table.intern(linked);
  EXPECT_EQ(both & kStyleTags, kStyleTags);
  EXPECT_EQ(table[both], linked);
}

TEST(StyleTable, CollectionFreesWhatNothingHoldsAndReusesItsEntries) {
  StyleTable table(StyleTableLimits{4, 8});
  std::vector<StyleId> ids;
  for (std::uint32_t n = 1; n <= 5000; ++n) ids.push_back(table.intern(nth(n)));
  EXPECT_EQ(table.interned(), 4u);
  EXPECT_EQ(table.spare(), 4996u);
  EXPECT_TRUE(table.collection_due());
  const std::size_t full = table.storage_bytes();

  // Every hundredth id is held, by cells and by a pen.
  std::vector<Cell> cells;
  for (std::size_t i = 0; i < ids.size(); i += 100) cells.push_back(Cell('x', ids[i]));
  table.collect([&](StyleMarks& marks) {
    marks.mark_cells(cells.data(), cells.size());
    marks.mark(ids[4321]);
  });
  EXPECT_EQ(table.collections(), 1u);
  EXPECT_EQ(table.size(), cells.size() + 1);
  EXPECT_FALSE(table.collection_due()) << "nothing new since";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const bool held = i % 100 == 0 || i == 4321;
    EXPECT_EQ(table.holds(ids[i]), held) << i;
    if (held) {
      EXPECT_EQ(table[ids[i]], nth(static_cast<std::uint32_t>(i + 1))) << i;
    }
  }

  // Freed entries serve the next styles, lowest first.
  const StyleId next = table.intern(nth(90000));
  EXPECT_EQ(table[next], nth(90000));
  EXPECT_LT(next & kStyleIndexMask, 100u);

  // With nothing held at all, the table is back to its default style.
  table.collect([](StyleMarks&) {});
  EXPECT_EQ(table.size(), 0u);
  EXPECT_LT(table.storage_bytes(), full) << "the emptied pages go back";
  EXPECT_EQ(table.intern(kDefaultStyle), kDefaultStyleId);
  EXPECT_EQ(table[kDefaultStyleId], kDefaultStyle);
  const StyleId again = table.intern(nth(1));
  EXPECT_EQ(again & kSpareStyleTag, 0u) << "room in the deduplicated part again";
  EXPECT_EQ(table.intern(nth(1)), again);
}

// Entries of a page of the table.
constexpr std::uint32_t kPage = 1024;

std::uint32_t page_of(StyleId id) { return (id & kStyleIndexMask) / kPage; }

TEST(StyleTable, EmptiedPagesGoBackWhereverTheyLieAndHeldIdsKeepTheirNumbers) {
  // The deduplicated part roomy, and full so that every style is spare.
  for (const StyleTableLimits limits : {StyleTableLimits{StyleTable::kMaxInterned, 8}, StyleTableLimits{1, 8}}) {
    SCOPED_TRACE(limits.interned);
    StyleTable table(limits);
    EXPECT_EQ(table.pages(), 0u) << "a table that never held a style";
    EXPECT_EQ(table.storage_bytes(), 0u);
    std::vector<StyleId> ids;
    for (std::uint32_t n = 1; n <= 10 * kPage; ++n) ids.push_back(table.intern(nth(n)));
    ASSERT_EQ(table.pages(), 11u);

    // Held: a few entries of the third page and of the eighth, and none of
    // the pages between them, below them or above them.
    std::vector<std::size_t> held;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if ((page_of(ids[i]) == 2 && i % 300 == 0) || (page_of(ids[i]) == 7 && i % 500 == 0)) held.push_back(i);
    }
    ASSERT_GE(held.size(), 4u);
    const auto mark_held = [&](StyleMarks& marks) {
      for (const std::size_t i : held) marks.mark(ids[i]);
    };
    table.collect(mark_held);
    EXPECT_EQ(table.size(), held.size());
    EXPECT_EQ(table.pages(), 2u);
    EXPECT_LE(table.storage_bytes(), 2 * kPage * StyleTable::kEntryBytes + 4096);
    for (const std::size_t i : held) {
      EXPECT_TRUE(table.holds(ids[i])) << i;
      EXPECT_EQ(table[ids[i]], nth(static_cast<std::uint32_t>(i + 1))) << i;
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (page_of(ids[i]) != 2 && page_of(ids[i]) != 7) {
        EXPECT_FALSE(table.holds(ids[i])) << i;
      }
    }

    // New styles fill the free entries of the pages held, then the pages let
    // go of, the lowest first; the numbers above stay unused until then.
    std::vector<StyleId> next;
    for (std::uint32_t n = 0; n < 3 * kPage; ++n) {
      next.push_back(table.intern(nth(100000 + n)));
      held.push_back(ids.size() + next.size() - 1);
    }
    ids.insert(ids.end(), next.begin(), next.end());
    for (std::size_t k = 0; k < next.size(); ++k) {
      const std::uint32_t page = page_of(next[k]);
      EXPECT_TRUE(page == 0 || page == 1 || page == 2 || page == 7) << k << ": page " << page;
      EXPECT_EQ(table[next[k]], nth(static_cast<std::uint32_t>(100000 + k))) << k;
    }
    EXPECT_EQ(table.pages(), 4u);
    if (limits.interned == StyleTable::kMaxInterned) {
      EXPECT_EQ(table.intern(nth(100000)), next[0]) << "one id per style still";
    }
    // Everything held reads back after another collection.
    table.collect(mark_held);
    for (const std::size_t i : held) {
      ASSERT_TRUE(table.holds(ids[i])) << i;
      const std::uint32_t n = i < 10 * kPage ? static_cast<std::uint32_t>(i + 1)
                                             : static_cast<std::uint32_t>(100000 + i - 10 * kPage);
      EXPECT_EQ(table[ids[i]], nth(n)) << i;
    }

    // Nothing held: no page at all, and the table serves as new.
    table.collect([](StyleMarks&) {});
    EXPECT_EQ(table.pages(), 0u);
    EXPECT_LT(table.storage_bytes(), 1024u);
    EXPECT_EQ(table[table.intern(nth(5))], nth(5));
  }
}

TEST(StyleTable, AnIndexGrownByABurstShrinksWithTheStylesInUse) {
  StyleTable table;
  std::vector<StyleId> ids;
  for (std::uint32_t n = 1; n <= 20000; ++n) ids.push_back(table.intern(nth(n)));
  const std::size_t grown = table.storage_bytes();
  table.collect([&](StyleMarks& marks) {
    for (std::size_t i = 0; i < 10; ++i) marks.mark(ids[i]);
  });
  EXPECT_LE(table.storage_bytes(), kPage * StyleTable::kEntryBytes + 4096);
  EXPECT_LT(table.storage_bytes() * 10, grown);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(table.intern(nth(static_cast<std::uint32_t>(i + 1))), ids[i]);
}

TEST(StyleTable, CollectionsWaitForAShareOfTheLiveEntries) {
  StyleTable table(StyleTableLimits{1, 8});
  std::vector<Cell> cells;
  for (std::uint32_t n = 1; n <= 1000; ++n) cells.push_back(Cell('x', table.intern(nth(n))));
  table.collect([&](StyleMarks& marks) { marks.mark_cells(cells.data(), cells.size()); });
  ASSERT_EQ(table.size(), 1000u);
  // The next collection waits for an eighth of the 1000 live entries.
  for (std::uint32_t n = 0; n < 124; ++n) (void)table.intern(nth(5000 + n));
  EXPECT_FALSE(table.collection_due());
  (void)table.intern(nth(6000));
  EXPECT_TRUE(table.collection_due());
}

}  // namespace
}  // namespace quenlar
