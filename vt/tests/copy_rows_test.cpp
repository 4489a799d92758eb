// Copying rows between Screens: cut and pad to a width, and link and cluster
// ids translated into the destination's tables.

#include "vt/src/screen/grid/copy_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vt/src/screen/screen.hpp"

namespace quenlar {
namespace {

Row text_row(std::string_view text) {
  Row row;
  for (const char c : text) row.push_back(Cell(static_cast<unsigned char>(c)));
  return row;
}

// An 'x' of `s` with the link `link`.
Cell with_link(const Screen& s, std::uint32_t link) {
  Style style;
  style.link = link;
  return s.make_cell('x', style);
}

// A cell with the cluster `cluster` (an 'e' without one for 0).
Cell with_cluster(std::uint32_t cluster) {
  Cell c('e');
  if (cluster != 0) c.set_cluster(cluster);
  return c;
}

TEST(CopyRows, CutsAndPadsToTheWidth) {
  struct Case {
    std::size_t source_cells;
    std::uint64_t width;
  };
  const Screen source(4, 2);
  for (const Case c : {Case{100, 80}, Case{60, 80}, Case{80, 80}, Case{0, 5}, Case{7, 0}}) {
    Screen destination(1, 1);
    destination.share_styles(source);
    CopyCaches caches;
    const Row in = text_row(std::string(c.source_cells, 'a'));
    Row out = text_row("stale contents");
    copy_row_from(source, destination, in, c.width, out, caches);
    ASSERT_EQ(out.size(), c.width) << c.source_cells << " cells at " << c.width;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i], i < c.source_cells ? in[i] : kBlankCell) << "cell " << i;
    }
  }
}

TEST(CopyRows, RowWithoutIdsSharesItsStorage) {
  // A copy of a row without ids allocates nothing: it holds the source's
  // cells, and the source keeps them when the copy is written.
  const Screen source(4, 2);
  Screen destination(1, 1);
  destination.share_styles(source);
  CopyCaches caches;
  Row out;
  const Row in = text_row("hello");
  const Cell* storage = in.data();
  copy_row_from(source, destination, in, 80, out, caches);
  EXPECT_EQ(out.data(), storage);
  out[0].set_ch('j');
  EXPECT_EQ(in[0].ch(), static_cast<std::uint32_t>('h'));
  EXPECT_NE(out.data(), storage);
}

TEST(CopyRows, IntoAnotherStyleTableEveryStyleIsFoundThere) {
  // A Screen with a style table of its own gets the styles, fill included,
  // under its own ids.
  Screen source(4, 2);
  Screen destination(1, 1);
  Style red;
  red.fg = 1;
  Style on_blue;
  on_blue.bg = 4;
  (void)destination.styles().intern(on_blue);  // so the two tables number differently
  Row in(6, source.make_cell(' ', on_blue));
  in[0] = source.make_cell('r', red);
  in[1] = Cell('p');
  CopyCaches caches;
  Row out;
  copy_row_from(source, destination, in, in.size(), out, caches);
  EXPECT_NE(out.data(), in.data());
  EXPECT_EQ(destination.style_of(out[0]), red);
  EXPECT_EQ(out[0].ch(), static_cast<std::uint32_t>('r'));
  EXPECT_EQ(out[1], Cell('p'));
  EXPECT_EQ(destination.style_of(out.fill()), on_blue);
  EXPECT_EQ(destination.style_of(out[5]), on_blue);
}

TEST(CopyRows, LinksTranslateIntoTheDestinationTable) {
  Screen source(4, 2);
  source.tables.links.uris = {"", "https://a.example/", "https://b.example/"};
  source.tables.links.ids = {"", "x"};  // the third link has no id text
  Screen destination(1, 1);
  destination.tables.links.uris = {"https://b.example/"};
  destination.tables.links.ids = {""};
  destination.tables.links.index[{"", "https://b.example/"}] = 1;

  // Source ids: 2 twice, 3 (already in the destination), 0, beyond the
  // table, and the empty uri.
  destination.share_styles(source);
  const Row in = {with_link(source, 2), with_link(source, 3), with_link(source, 2),
                  with_link(source, 0), with_link(source, 9), with_link(source, 1)};
  CopyCaches caches;
  LinkIdCache& links = caches.links;
  Row out;
  copy_row_from(source, destination, in, in.size(), out, caches);

  std::vector<std::uint32_t> got;
  for (const Cell& c : out) got.push_back(destination.style_of(c).link);
  EXPECT_EQ(got, (std::vector<std::uint32_t>{2, 1, 2, 0, 0, 0}));
  EXPECT_EQ(destination.tables.links.uris, (std::vector<std::string>{"https://b.example/", "https://a.example/"}));
  EXPECT_EQ(destination.tables.links.ids, (std::vector<std::string>{"", "x"}));
  const auto it = destination.tables.links.index.find({"x", "https://a.example/"});
  ASSERT_NE(it, destination.tables.links.index.end());
  EXPECT_EQ(it->second, 2u);

  // The same link text under another id text is another link.
  EXPECT_EQ(translate_link_id(source, destination, 0, links), 0u);
  source.tables.links.ids[1] = "y";
  LinkIdCache fresh;
  EXPECT_EQ(translate_link_id(source, destination, 2, fresh), 3u);
}

TEST(CopyRows, ClustersReuseEqualEntriesAndMissingOnesAreEmpty) {
  Screen source(4, 2);
  source.tables.clusters.entries = {{'e', 0x301}, {'e', 0x308, 0x301}};
  Screen destination(1, 1);
  destination.share_styles(source);
  destination.tables.clusters.entries = {{'e', 0x308, 0x301}};
  destination.tables.clusters.index[{'e', 0x308, 0x301}] = 1;

  const Row in = {with_cluster(1), with_cluster(2), with_cluster(1), with_cluster(7), with_cluster(0)};
  CopyCaches caches;
  const std::vector<Row> out = copy_rows_from(std::vector<Row>{in}, source, destination, caches);
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].size(), in.size());
  std::vector<std::uint32_t> got;
  for (const Cell& c : out[0]) got.push_back(c.cluster());
  EXPECT_EQ(got, (std::vector<std::uint32_t>{2, 1, 2, 3, 0}));
  const std::vector<std::vector<std::uint32_t>> want_entries = {{'e', 0x308, 0x301}, {'e', 0x301}, {}};
  EXPECT_EQ(destination.tables.clusters.entries, want_entries);
  EXPECT_EQ(destination.tables.clusters.index.size(), 3u);
}

TEST(CopyRows, IdCacheKeepsEveryEntryAcrossGrowthAndClear) {
  IdCache cache;
  constexpr std::uint32_t kIds = 5000;
  for (std::uint32_t id = 1; id <= kIds; ++id) cache.insert(id * 7919u, id);
  EXPECT_EQ(cache.size(), kIds);
  for (std::uint32_t id = 1; id <= kIds; ++id) ASSERT_EQ(cache.find(id * 7919u), id) << id;
  EXPECT_EQ(cache.find(3), 0u);
  EXPECT_EQ(cache.find(0), 0u);
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.find(7919u), 0u);
  cache.insert(7919u, 42);
  EXPECT_EQ(cache.find(7919u), 42u);
}

}  // namespace
}  // namespace quenlar
