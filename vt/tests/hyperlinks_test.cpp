// Hyperlink table: interning, the OSC 8 pen update and its limits, compaction.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vt/src/screen/grid/hyperlinks.hpp"
#include "vt/src/screen/screen.hpp"
#include "vt/tests/screen_test_support.hpp"

namespace quenlar {
namespace {

// Parameters are split at colons. The value of the first key spelled exactly id is taken whole,
// equals signs included. An empty value counts, while a bare id with no = does not.
TEST(Hyperlinks, FindLinkIdParam) {
  struct Case {
    const char* params;
    std::optional<std::string_view> want;
  };
  for (const Case& c : {Case{"x=1:id=foo:id=bar", "foo"}, Case{"id=", ""}, Case{"idx=foo", std::nullopt},
                        Case{"", std::nullopt}, Case{"id", std::nullopt}, Case{"::id=a", "a"},
                        Case{"id=a=b", "a=b"}, Case{"xid=1:id=2", "2"}}) {
    EXPECT_EQ(find_link_id_param(c.params), c.want) << c.params;
  }
}

// Ids count from 1, one for each distinct (id, uri) pair, and an empty uri yields 0 and adds no
// entry. Each entry keeps its own uri string, so three pairs hold the same uri three times while
// the index has three keys.
TEST(Hyperlinks, InterningGivesOneIdPerPair) {
  Screen s(10, 2);
  EXPECT_EQ(s.intern_hyperlink("", "http://a"), 1u);
  EXPECT_EQ(s.intern_hyperlink("", "http://a"), 1u);
  EXPECT_EQ(s.intern_hyperlink("a", "http://a"), 2u);
  EXPECT_EQ(s.intern_hyperlink("b", "http://a"), 3u);
  EXPECT_EQ(s.intern_hyperlink("a", "http://a"), 2u);
  EXPECT_EQ(s.intern_hyperlink("a", ""), 0u);
  EXPECT_EQ(s.tables.links.uris, (std::vector<std::string>{"http://a", "http://a", "http://a"}));
  EXPECT_EQ(s.tables.links.ids, (std::vector<std::string>{"", "a", "b"}));
  EXPECT_EQ(s.tables.links.index.size(), 3u);
}

// A uri of 2083 characters is taken and one more is refused, as is an id past 250 when link_ids is
// on. The uri is everything after the first semicolon. No semicolon, or an empty uri, means no
// link.
TEST(Hyperlinks, Osc8SetsThePen) {
  const std::string uri_at_limit = "u" + std::string(2082, 'x');
  const std::string id_at_limit(250, 'i');
  struct Case {
    bool link_ids;
    std::string payload;
    std::uint32_t want_link;  // 0: no link, else the table's size after it
    std::string want_id;
    std::string want_uri;
  };
  const Case cases[] = {
      {true, "id=foo;http://x", 1, "foo", "http://x"},
      {false, "id=foo;http://x", 1, "", "http://x"},
      {true, "x=1:id=foo:id=bar;http://x", 1, "foo", "http://x"},
      {true, "id=;http://x", 1, "", "http://x"},
      {true, "idx=foo;http://x", 1, "", "http://x"},
      {true, ";http://x;y", 1, "", "http://x;y"},
      {true, "id=foo;", 0, "", ""},
      {true, "id=foo", 0, "", ""},
      {true, ";" + uri_at_limit, 1, "", uri_at_limit},
      {true, ";" + uri_at_limit + "x", 0, "", ""},
      {true, "id=" + id_at_limit + ";u", 1, id_at_limit, "u"},
      {true, "id=" + id_at_limit + "i;u", 0, "", ""},
      // Over-long ids count only when ids are stored.
      {false, "id=" + id_at_limit + "i;u", 1, "", "u"},
  };
  for (const Case& c : cases) {
    Screen s(10, 2);
    s.features.link_ids = c.link_ids;
    // A link is opened first so that a refused payload is seen to clear the pen to 0 rather than
    // leave it. The emptied table then makes any new link id 1.
    s.feed("\x1b]8;;http://before\x1b\\");
    ASSERT_EQ(s.cursor.pen_link, 1u);
    s.tables.links = HyperlinkTable{};
    s.feed("\x1b]8;" + c.payload + "\x1b\\");
    EXPECT_EQ(s.cursor.pen_link, c.want_link) << c.payload.substr(0, 40);
    ASSERT_EQ(s.tables.links.uris.size(), c.want_link) << c.payload.substr(0, 40);
    if (c.want_link != 0) {
      EXPECT_EQ(s.tables.links.ids[0], c.want_id);
      EXPECT_EQ(s.tables.links.uris[0], c.want_uri);
    }
  }
}

TEST(Hyperlinks, PrintedCellsCarryTheLinkUntilItEnds) {
  Screen s(10, 2);
  // a is printed before any link and bc under it. d comes after the empty uri closes the link, and
  // e is under the same uri again, which reuses id 1.
  s.feed("a\x1b]8;;http://x\x1b\\bc\x1b]8;;\x1b\\d\x1b]8;;http://x\x1b\\e");
  const std::uint32_t want[] = {0, 1, 1, 0, 1};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(testing::link_of(s, s.cell(0, c)), want[c]) << "column " << c;
  EXPECT_EQ(s.tables.links.uris.size(), 1u);
}

TEST(Hyperlinks, CompactionKeepsOnlyLinksInUse) {
  Screen s(4, 2);
  for (int i = 0; i < 8192; ++i) s.intern_hyperlink("", "u" + std::to_string(i));
  ASSERT_EQ(s.tables.links.uris.size(), 8192u);
  s.write_row(1)[2] = testing::with_link(s, s.cell(1, 2), 8192);
  s.cursor.pen_link = 8192;

  // At 8192 entries the next intern compacts first. Only id 8192, held by a cell and by the pen,
  // survives as 1, so new gets 2.
  EXPECT_EQ(s.intern_hyperlink("", "new"), 2u);
  EXPECT_EQ(s.tables.links.uris, (std::vector<std::string>{"u8191", "new"}));
  EXPECT_EQ(s.tables.links.live_after_compaction, 1u);
  EXPECT_EQ(testing::link_of(s, s.cell(1, 2)), 1u);
  EXPECT_EQ(s.cursor.pen_link, 1u);
  // The surviving pair is found again under its new id; a dropped one is new.
  EXPECT_EQ(s.intern_hyperlink("", "u8191"), 1u);
  // After compaction u5 is no longer in the index, so it is added again with the next id, 3.
  EXPECT_EQ(s.intern_hyperlink("", "u5"), 3u);
}

TEST(Hyperlinks, CompactionRenumbersInFirstUseOrder) {
  Screen s(3, 2);
  for (int i = 1; i <= 7; ++i) s.intern_hyperlink(std::to_string(i), "u" + std::to_string(i));
  // Old ids placed so first use runs grid, saved grid, history, pen.
  s.write_row(0)[1] = testing::with_link(s, s.cell(0, 1), 5);
  s.write_row(0)[2] = testing::with_link(s, s.cell(0, 2), 3);
  s.write_row(1)[0] = testing::with_link(s, s.cell(1, 0), 5);
  s.content.saved_grid = {blank_row(3)};
  s.content.saved_grid[0][0] = testing::with_link(s, s.content.saved_grid[0][0], 7);
  s.content.saved_grid[0][1] = testing::with_link(s, s.content.saved_grid[0][1], 3);
  std::vector<Row> history = {blank_row(2), blank_row(5)};
  history[0][1] = testing::with_link(s, kBlankCell, 2);
  history[1][4] = testing::with_link(s, kBlankCell, 99);  // beyond the table: dropped
  testing::set_history(s, std::move(history));
  s.cursor.pen_link = 6;

  // Walking grid, saved grid, history and pen, the old ids 5, 3, 7, 2 and 6 get 1 to 5 in that
  // order. Ids 1 and 4 are used nowhere and are dropped, and 99 becomes 0.
  s.compact_hyperlinks();

  EXPECT_EQ(s.tables.links.uris, (std::vector<std::string>{"u5", "u3", "u7", "u2", "u6"}));
  EXPECT_EQ(s.tables.links.ids, (std::vector<std::string>{"5", "3", "7", "2", "6"}));
  EXPECT_EQ(testing::link_of(s, s.cell(0, 1)), 1u);
  EXPECT_EQ(testing::link_of(s, s.cell(0, 2)), 2u);
  EXPECT_EQ(testing::link_of(s, s.cell(1, 0)), 1u);
  EXPECT_EQ(testing::link_of(s, s.content.saved_grid[0][0]), 3u);
  EXPECT_EQ(testing::link_of(s, s.content.saved_grid[0][1]), 2u);
  EXPECT_EQ(testing::link_of(s, s.content.history.row(0)[1]), 4u);
  EXPECT_EQ(testing::link_of(s, s.content.history.row(1)[4]), 0u);
  EXPECT_EQ(s.cursor.pen_link, 5u);
  EXPECT_EQ(s.tables.links.live_after_compaction, 5u);
  // The rebuilt index maps each surviving pair to its new id.
  for (std::uint32_t id = 1; id <= 5; ++id) {
    const auto key = std::make_pair(s.tables.links.ids[id - 1], s.tables.links.uris[id - 1]);
    EXPECT_EQ(s.tables.links.index.at(key), id);
  }
  EXPECT_EQ(s.tables.links.index.size(), 5u);
}

TEST(Hyperlinks, NextCompactionWaitsForTheTableToDouble) {
  Screen s(2, 1);
  // 5000 links survive a compaction, so the next one waits for 10000 entries.
  for (int i = 0; i < 5000; ++i) s.intern_hyperlink("", "a" + std::to_string(i));
  // Each one-cell history row links its own id, so all 5000 survive the compaction.
  std::vector<Row> history(5000, blank_row(1));
  for (std::uint32_t i = 0; i < 5000; ++i) history[i][0] = testing::with_link(s, kBlankCell, i + 1);
  testing::set_history(s, std::move(history));
  s.compact_hyperlinks();
  ASSERT_EQ(s.tables.links.live_after_compaction, 5000u);
  for (int i = 0; i < 5000; ++i) s.intern_hyperlink("", "b" + std::to_string(i));
  ASSERT_EQ(s.tables.links.uris.size(), 10000u);
  // The intern at 10000 entries compacts first: the 5000 history links stay, the b links are
  // dropped, and c becomes entry 5001.
  s.intern_hyperlink("", "c");
  EXPECT_EQ(s.tables.links.uris.size(), 5001u);
  EXPECT_EQ(s.tables.links.uris.back(), "c");
}

}  // namespace
}  // namespace quenlar
