// Snapshots and the scrollback store share the host's rows instead of copying
// them: a shared row that the host writes later leaves every snapshot as it
// was taken, and a host whose rows store every cell makes the same diffs.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/testing/bytes.hpp"
#include "src/state/snapshot.hpp"
#include "src/state/terminal.hpp"
#include "src/tests/random_session.hpp"
#include "vt/tests/screen_test_support.hpp"

namespace quenlar {
namespace {

using testing::escape_bytes;

Terminal terminal(std::uint16_t cols, std::uint16_t rows) {
  Terminal t = Terminal::create(cols, rows, QueryColors{});
  t.set_scrollback({40, 20, true});
  return t;
}

// Every cell of the grid and the saved grid, copied out.
std::vector<std::vector<Cell>> cells_of(const Screen& s) {
  std::vector<std::vector<Cell>> out;
  for (const Row& row : s.grid()) out.push_back(testing::cells_of(row));
  for (const Row& row : s.content.saved_grid) out.push_back(testing::cells_of(row));
  return out;
}

TEST(SharedRows, SnapshotsKeepTheirRowsAndDiffsMatchRowsThatStoreEveryCell) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    std::uint16_t cols = seed % 2 == 0 ? 30 : 13;
    std::uint16_t rows = seed % 3 == 0 ? 5 : 8;
    sessiontest::SessionGen gen(seed, cols, rows);
    Terminal lean = terminal(cols, rows);
    Terminal full = terminal(cols, rows);
    State lean_before = snapshot(lean);
    State full_before = snapshot(full);
    std::vector<std::pair<State, std::vector<std::vector<Cell>>>> taken;
    for (int step = 0; step < 30; ++step) {
      for (const std::string& chunk : gen.chunks(gen.burst(12))) {
        testing::store_every_cell(full.screen);
        lean.feed(chunk);
        full.feed(chunk);
      }
      if (gen.chance(15)) {
        cols = static_cast<std::uint16_t>(4 + gen.below(30));
        rows = static_cast<std::uint16_t>(2 + gen.below(9));
        testing::store_every_cell(full.screen);
        lean.resize(cols, rows);
        full.resize(cols, rows);
      }
      ASSERT_TRUE(testing::same_screen(lean.screen, full.screen)) << "seed " << seed << " step " << step;
      State lean_now = snapshot(lean);
      State full_now = snapshot(full);
      ASSERT_EQ(escape_bytes(lean_now.diff_from(lean_before)), escape_bytes(full_now.diff_from(full_before)))
          << "seed " << seed << " step " << step;
      taken.emplace_back(lean_now, cells_of(*lean_now.screen));
      lean_before = std::move(lean_now);
      full_before = std::move(full_now);
    }
    for (std::size_t i = 0; i < taken.size(); ++i) {
      EXPECT_EQ(cells_of(*taken[i].first.screen), taken[i].second) << "seed " << seed << ": snapshot " << i;
    }
  }
}

}  // namespace
}  // namespace quenlar
