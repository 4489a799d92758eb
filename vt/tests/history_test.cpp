// Packed history rows: every cell reads back as it was written, text costs
// about a byte a character, attribute sets are shared and counted (and past
// the table's cap written into the row), ids are remapped in the order of
// their first use, a history reads its rows whether they wait plain or are
// packed, and the storage of rows dropped serves again: for a copy, or once
// its other holder lets go.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "vt/src/screen/history/fuzz.hpp"
#include "vt/src/screen/history/history.hpp"
#include "vt/src/screen/history/row_codec.hpp"

namespace quenlar {
namespace {

Cell cell(std::uint32_t ch) { return Cell(ch); }

Row text_row(const std::string& text, std::size_t width, const Cell& fill = kBlankCell) {
  Row row(width, fill);
  Cell* cells = row.write_cells(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) cells[i] = cell(static_cast<unsigned char>(text[i]));
  return row;
}

// Gives cell i of the row the style `change` makes of its own.
template <typename Change>
void restyle(Row& row, std::size_t i, StyleTable& styles, Change change) {
  Style s = styles[static_cast<const Row&>(row)[i].style()];
  change(s);
  row[i].set_style(styles.intern(s));
}

// A blank on this background.
Cell blank_with_bg(StyleTable& styles, CellColor bg) {
  Style s;
  s.bg = bg;
  return Cell(0x20, styles.intern(s));
}

std::vector<std::uint8_t> packed(const Row& row, const StyleTable& styles, AttributeTable& table) {
  PackScratch scratch;
  std::vector<std::uint8_t> record;
  pack_row(row, styles, table, scratch, record);
  return record;
}

::testing::AssertionResult reads_back(const Row& row, StyleTable& styles) {
  AttributeTable table;
  const std::vector<std::uint8_t> record = packed(row, styles, table);
  const Row back = unpack_row(record, table, styles);
  if (!(back == row)) return ::testing::AssertionFailure() << "other cells";
  if (back.extent() != row.extent()) return ::testing::AssertionFailure() << "extent " << back.extent();
  if (!(back.fill() == row.fill())) return ::testing::AssertionFailure() << "other fill";
  const PackedRowShape shape = packed_row_shape(record, table, styles);
  if (shape.width != row.size() || shape.extent != row.extent()) return ::testing::AssertionFailure() << "shape";
  return ::testing::AssertionSuccess();
}

TEST(RowCodec, RowsReadBackCellForCell) {
  struct Case {
    const char* name;
    Row row;
  };
  StyleTable styles;
  Row every_attribute = text_row("attributes", 20);
  restyle(every_attribute, 1, styles, [](Style& s) { s.fg = 7; });
  restyle(every_attribute, 2, styles, [](Style& s) { s.bg = direct_color(1, 2, 3); });
  restyle(every_attribute, 3, styles, [](Style& s) { s.ul_color = 255; });
  restyle(every_attribute, 4, styles, [](Style& s) { s.link = 3; });
  restyle(every_attribute, 5, styles, [](Style& s) { s.flags = kStyleFlags; });
  every_attribute[5].set(kLayoutFlags);
  restyle(every_attribute, 6, styles, [](Style& s) { s.ul_style = UnderlineStyle::Dashed; });
  restyle(every_attribute, 7, styles, [](Style& s) { s.fg = direct_color(255, 255, 255); });
  restyle(every_attribute, 8, styles, [](Style& s) { s.link = 0xFFFFFFFF; });

  Row wide = text_row("ab", 8);
  wide.write_cells(7);
  wide[2] = cell(0x4E2D);
  wide[3] = cell(kWideTail);
  wide[4] = cell(0x1F600);
  wide[5] = cell(kWideTail);
  wide[6].set(CellFlag::WidePad | CellFlag::Wrapped);

  Row clusters = text_row("eaxyz", 6);
  clusters[0].set_cluster(1);
  clusters[1].set_cluster(kMaxClusterId);
  clusters[4].set_cluster(2);

  Row edges(10);
  edges.write_cells(10);
  const std::uint32_t chars[] = {0x7E, 0x7F, 0x80, 0x3FFF, 0x4000, 0x10FFFF, 0x0FFFFFFE, kWideTail, 0, 0x20};
  for (std::size_t i = 0; i < 10; ++i) edges[i] = cell(chars[i]);

  const std::vector<Case> cases = {
      {"an empty row", Row()},
      {"a blank row stores nothing", Row(80)},
      {"text before a fill of another background", text_row("ls -l", 80, blank_with_bg(styles, 4))},
      {"every attribute", every_attribute},
      {"wide characters, their right halves and a pad", wide},
      {"clusters at the first column and side by side", clusters},
      {"characters at the edges of the byte lengths", edges},
      {"every cell stored", text_row(std::string(40, 'x'), 40)},
  };
  for (const Case& c : cases) EXPECT_TRUE(reads_back(c.row, styles)) << c.name;
}

TEST(RowCodec, TextCostsAboutAByteACharacter) {
  StyleTable styles;
  AttributeTable table;
  std::string digits;
  for (int i = 0; i < 400; ++i) digits += static_cast<char>('0' + i % 10);
  EXPECT_LE(packed(text_row(digits, 400), styles, table).size(), 400u + 16);

  // Fifty runs of colours cost a few bytes each, the sets being in the table.
  Row colours = text_row(digits, 400);
  for (std::size_t i = 0; i < 400; ++i) {
    restyle(colours, i, styles, [i](Style& s) { s.fg = static_cast<CellColor>(16 + (i / 8) % 50); });
  }
  EXPECT_LE(packed(colours, styles, table).size(), 400u + 50 * 4 + 16);

  // A CJK row takes three bytes a character and one for each right half.
  Row cjk(400);
  cjk.write_cells(400);
  for (std::size_t i = 0; i < 400; i += 2) {
    cjk[i] = cell(0x4E00 + static_cast<std::uint32_t>(i));
    cjk[i + 1] = cell(kWideTail);
  }
  EXPECT_LE(packed(cjk, styles, table).size(), 200u * 4 + 16);
}

TEST(AttributeTable, SetsAreSharedCountedAndFreed) {
  StyleTable styles;
  AttributeTable table;
  Row red = text_row("red", 5);
  for (std::size_t i = 0; i < 3; ++i) restyle(red, i, styles, [](Style& s) { s.fg = 1; });
  const std::vector<std::uint8_t> a = packed(red, styles, table);
  const std::vector<std::uint8_t> b = packed(red, styles, table);
  EXPECT_EQ(table.live(), 1u);  // the red set; the fill's set stays in the row
  EXPECT_EQ(table.uses(0), 2u);
  release_row(a, table);
  EXPECT_EQ(table.uses(0), 1u);
  EXPECT_EQ(styles[unpack_row(b, table, styles)[0].style()].fg, 1);
  release_row(b, table);
  EXPECT_EQ(table.live(), 0u);
  // A freed index serves the next new set.
  Row blue = text_row("b", 5);
  restyle(blue, 0, styles, [](Style& s) { s.fg = 4; });
  const std::vector<std::uint8_t> c = packed(blue, styles, table);
  EXPECT_EQ(table.slots(), 1u);
  EXPECT_EQ(styles[unpack_row(c, table, styles)[0].style()].fg, 4);
}

TEST(AttributeTable, PastTheCapSetsGoIntoTheRow) {
  StyleTable styles;
  AttributeTable table;
  for (std::size_t i = 0; i < AttributeTable::kMaxSets; ++i) {
    ASSERT_TRUE(table.acquire(Style{static_cast<CellColor>(i), -1, -1, 0, 0, UnderlineStyle::None, 0}));
  }
  Row row = text_row("new sets", 10);
  for (std::size_t i = 0; i < 8; ++i) {
    restyle(row, i, styles, [i](Style& s) {
      s.fg = direct_color(static_cast<std::uint32_t>(i), 9, 9);
      s.link = static_cast<std::uint32_t>(100 + i);
      s.flags = CellFlag::Hidden;
      s.ul_style = UnderlineStyle::Curly;
      s.ul_color = 3;
    });
  }
  const std::vector<std::uint8_t> record = packed(row, styles, table);
  EXPECT_EQ(table.live(), AttributeTable::kMaxSets);
  EXPECT_TRUE(unpack_row(record, table, styles) == row);
  release_row(record, table);  // ends no use of a table set
  EXPECT_EQ(table.live(), AttributeTable::kMaxSets);
}

// A history of three linked rows, the first two packed, the newest plain.
History linked_history() {
  History h;
  StyleTable& styles = h.styles();
  auto link = [&styles](Row& row, std::size_t i, std::uint32_t id) {
    restyle(row, i, styles, [id](Style& s) { s.link = id; });
  };
  Row first = text_row("abcd", 4);
  link(first, 0, 5);
  link(first, 1, 5);
  link(first, 2, 3);
  first[3].set_cluster(9);
  Row second = text_row("efgh", 4);
  link(second, 0, 3);  // the same set as first[2]: shared in the table
  link(second, 1, 8);
  second[2].set_cluster(4);
  second[3].set_cluster(9);
  Row third = text_row("ijkl", 4);
  link(third, 0, 2);
  third[1].set_cluster(4);
  h.push_back(std::move(first));
  h.push_back(std::move(second));
  h.push_back(std::move(third));
  h.pack_pending();
  return h;
}

TEST(History, IdsAreRemappedInTheOrderOfTheirFirstUse) {
  History h = linked_history();
  ASSERT_EQ(h.packed_rows(), 2u);
  std::vector<std::uint32_t> asked;
  // New ids in order of first use: the remap is asked once for each id.
  auto first_use = [&asked](std::uint32_t id) -> std::uint32_t {
    for (std::size_t i = 0; i < asked.size(); ++i) {
      if (asked[i] == id) return static_cast<std::uint32_t>(i + 1);
    }
    asked.push_back(id);
    return static_cast<std::uint32_t>(asked.size());
  };
  h.remap_links(first_use);
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{5, 3, 8, 2}));
  const auto link_at = [&h](const Row& row, std::size_t i) { return h.styles()[row[i].style()].link; };
  EXPECT_EQ(link_at(h.row(0), 0), 1u);
  EXPECT_EQ(link_at(h.row(0), 2), 2u);
  EXPECT_EQ(link_at(h.row(1), 0), 2u);
  EXPECT_EQ(link_at(h.row(1), 1), 3u);
  EXPECT_EQ(link_at(h.back(), 0), 4u);

  asked.clear();
  h.remap_clusters(first_use);
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{9, 4}));
  EXPECT_EQ(h.row(0)[3].cluster(), 1u);
  EXPECT_EQ(h.row(1)[2].cluster(), 2u);
  EXPECT_EQ(h.row(1)[3].cluster(), 1u);
  EXPECT_EQ(static_cast<const Row&>(h.back())[1].cluster(), 2u);
}

TEST(History, RowsReadTheSameWhetherPlainOrPacked) {
  History h;
  StyleTable& styles = h.styles();
  h.set_pending_budget(0);  // every row but the newest packed as the next comes
  for (int i = 0; i < 6; ++i) h.push_back(text_row("row " + std::to_string(i), 12, blank_with_bg(styles, i)));
  EXPECT_EQ(h.packed_rows(), 5u);
  const DecodedRows rows = h.read(2, 4);
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const Row want = text_row("row " + std::to_string(i + 2), 12, blank_with_bg(styles, static_cast<CellColor>(i + 2)));
    ASSERT_EQ(rows[i].size(), 12u);
    for (std::size_t c = 0; c < 12; ++c) EXPECT_EQ(rows[i][c], want[c]) << i << "," << c;
  }
  EXPECT_EQ(h.plain_row(5), &h.back());
  EXPECT_EQ(h.read(5, 1)[0].written().data(), h.back().data()) << "the plain row is read where it is";
  EXPECT_TRUE(h.read(6, 3).empty());

  // Dropping rows: a packed one leaves nothing to reuse, the last plain one
  // comes back whole.
  EXPECT_EQ(h.pop_front().size(), 0u);
  h.trim_to(1);
  EXPECT_EQ(h.size(), 1u);
  const Row last = h.pop_front();
  EXPECT_TRUE(last == text_row("row 5", 12, blank_with_bg(styles, 5)));
  EXPECT_TRUE(h.empty());
}

TEST(History, PlainRowsWaitWithinTheirBudget) {
  History h;
  h.set_pending_budget(100);
  for (int i = 0; i < 9; ++i) h.push_back(text_row(std::string(20, 'a'), 20));
  // Past 100 waiting cells the oldest are packed down to half of it; the
  // newest is never counted and stays plain.
  EXPECT_EQ(h.size(), 9u);
  EXPECT_LE(h.size() - h.packed_rows() - 1, 5u);
  EXPECT_GE(h.packed_rows(), 1u);
  History plain(HistoryForm::Plain);
  plain.set_pending_budget(0);
  for (int i = 0; i < 9; ++i) plain.push_back(text_row("x", 20));
  plain.pack_pending();
  EXPECT_EQ(plain.packed_rows(), 0u);
}

// A row dropped while another holder shares its storage serves a later
// line once that holder lets go, and is let go of itself at the next pack
// when nothing needed it.
TEST(History, RowsSharedWhenDroppedServeOnceTheirHolderLetsGo) {
  History h(HistoryForm::Plain);
  for (int i = 0; i < 3; ++i) h.push_back(text_row("old", 20));
  std::vector<Row> holder;  // shares the rows, as the scrollback store does
  for (std::size_t i = 0; i < 3; ++i) holder.push_back(*h.plain_row(i));
  const Cell* first = holder[0].data();

  Row line = text_row("new", 20);
  h.push_back_within(line, 3);
  EXPECT_EQ(line.data(), nullptr) << "the oldest row is shared: its storage is not the line's to take";
  holder.erase(holder.begin());  // the holder lets go of that row only
  line = text_row("newer", 20);
  h.push_back_within(line, 3);
  EXPECT_EQ(line.data(), first) << "the parked row the holder let go of serves";

  // The row dropped just now waits on its holder; once that lets go too, the
  // next pack lets go of it, as nothing needed it.
  holder.clear();
  const std::size_t before = h.storage_bytes();
  h.pack_pending();
  EXPECT_LT(h.storage_bytes(), before);
  EXPECT_EQ(h.size(), 3u);
}

// A short line in the storage of a long one goes in as a copy of its cells:
// in the storage of the row the history drops when that has about the room,
// else in storage of its own; either way the copy reads as the line.
TEST(History, CopiesOfShortLinesTakeTheStorageOfTheRowDropped) {
  History h(HistoryForm::Plain);
  for (int i = 0; i < 3; ++i) h.push_back(text_row(std::string(12, 'o'), 80));
  const Cell* oldest = h.plain_row(0)->data();
  Row line = text_row(std::string(70, 'x'), 80);
  line.blank(10, 80, kBlankCell);  // ten cells left in storage for seventy

  h.push_copy_within(line, 3);
  EXPECT_EQ(h.size(), 3u);
  EXPECT_EQ(h.plain_row(2)->data(), oldest) << "the dropped row's storage took the copy";
  EXPECT_TRUE(*h.plain_row(2) == line);

  // Too small for the copy: it gets storage of its own size.
  line = text_row(std::string(40, 'y'), 80);
  line.blank(30, 80, kBlankCell);
  const Cell* too_small = h.plain_row(0)->data();
  h.push_copy_within(line, 3);
  EXPECT_NE(h.plain_row(2)->data(), too_small);
  EXPECT_TRUE(*h.plain_row(2) == line);
  EXPECT_EQ(h.plain_row(2)->capacity(), 30u);
}

// Once a frame the rows that waited plain since the frame before are packed;
// the newer ones wait for the next frame, and the rows a flood pushed
// through within the frame were dropped before costing any packing.
TEST(History, RowsArePackedAFrameAfterTheyArrive) {
  History h;
  for (int i = 0; i < 5; ++i) h.push_back(text_row("early", 20));
  h.pack_settled();
  EXPECT_EQ(h.packed_rows(), 0u) << "every row arrived since the last frame";
  for (int i = 0; i < 2; ++i) h.push_back(text_row("later", 20));
  h.pack_settled();
  EXPECT_EQ(h.packed_rows(), 5u);
  for (int i = 0; i < 30; ++i) {
    Row row = text_row("flood", 20);
    h.push_back_within(row, 7);
  }
  h.pack_settled();
  EXPECT_EQ(h.packed_rows(), 0u) << "the flood dropped every packed row, and its own are new";
  EXPECT_EQ(h.size(), 7u);
  h.pack_settled();
  EXPECT_EQ(h.packed_rows(), 6u) << "all but the newest, a frame later";
}

TEST(History, OlderBlocksAreCompressedWhenThatSavesMemory) {
  // Rows of zero-padded numbers repeat themselves; rows of characters drawn
  // at random from a million do not.
  auto numbers = [](int i) {
    const std::string n = std::to_string(i);
    return text_row(std::string(200 - n.size(), '0') + n, 200);
  };
  auto scattered = [](int i) {
    std::mt19937 rng(static_cast<std::uint32_t>(i));
    Row row(200);
    Cell* cells = row.write_cells(200);
    for (std::size_t c = 0; c < 200; ++c) cells[c] = cell(0x10000 + rng() % 0x100000);
    return row;
  };
  struct Case {
    const char* name;
    Row (*row)(int);
    bool shrinks;
  };
  for (const Case& c : {Case{"numbers", +numbers, true}, Case{"scattered characters", +scattered, false}}) {
    History h;
    History raw(HistoryForm::Packed, h.style_table());
    for (History* each : {&h, &raw}) each->set_pending_budget(0);
    h.set_hot_bytes(0);
    raw.set_hot_bytes(std::numeric_limits<std::size_t>::max());
    for (int i = 0; i < 4000; ++i) {
      Row row = c.row(i);
      if (i % 50 == 0) restyle(row, 0, h.styles(), [i](Style& s) { s.link = static_cast<std::uint32_t>(i + 1); });
      h.push_back(Row(row));
      raw.push_back(std::move(row));
      if (i % 100 == 99) h.pack_pending();
    }
    EXPECT_EQ(h.compressed_blocks() > 0, c.shrinks) << c.name;
    if (c.shrinks) {
      EXPECT_LT(h.storage_bytes() * 3, raw.storage_bytes()) << c.name;
    }
    ASSERT_TRUE(h == raw) << c.name;
    // Ids are remapped through the compressed blocks; the oldest rows leave
    // through them.
    const IdRemap twice = [](std::uint32_t id) { return 2 * id; };
    h.remap_links(twice);
    raw.remap_links(twice);
    ASSERT_TRUE(h == raw) << c.name;
    h.trim_to(2500);
    raw.trim_to(2500);
    ASSERT_TRUE(h == raw) << c.name;
    EXPECT_EQ(h.styles()[h.row(0)[0].style()].link, 2u * 1501) << c.name;
  }
}

TEST(History, FuzzEntryOverSeededRandomRows) {
  std::mt19937 rng(27);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(rng() % 2000, '\0');
    for (char& ch : bytes) ch = static_cast<char>(rng());
    history::fuzz_one(bytes);
  }
}

}  // namespace
}  // namespace quenlar
