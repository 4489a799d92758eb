// The packed history against the plain one: random sessions (links, clusters,
// wide characters, combining marks, images, erased scrollback, resizes that
// rewrap the history, table compactions) run through a host whose history and
// store keep their rows plain, one that packs every row as soon as it is no
// longer the newest, and one that packs once per snapshot. All three must hold
// the same history cells and tables, read the same rows out of the store, and
// write the same diffs and replays. The eager one also compresses every block
// of packed rows.

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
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

// What the random sessions add to the generator's output: images, and
// clusters of more than one mark.
const char* const kExtras[] = {
    "\x1b_Ga=T,f=24,s=1,v=1;AAAA\x1b\\",        // a kitty image placed at the cursor
    "\x1bPq#0;2;0;0;0#0~~\x1b\\",               // a sixel image
    "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd",         // thumbs up with a skin tone
    "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9",  // a ZWJ sequence
    "\xe2\x9d\xa4\xef\xb8\x8f",                 // a heart with a variation selector
    "e\xcc\x81\xcc\xa7\xcc\x88",                // three combining marks on one base
    "\x1b[3J",                                  // the scrollback erased
};

enum class Packing { Plain, Eager, PerSnapshot };

struct Host {
  Packing packing;
  Terminal t;
  State before;      // the last snapshot
  State long_ago;    // one that a lagging client still shows

  explicit Host(Packing p, std::uint16_t cols, std::uint16_t rows)
      : packing(p), t(make(p, cols, rows)), before(State::initial()), long_ago(State::initial()) {}

  static Terminal make(Packing p, std::uint16_t cols, std::uint16_t rows) {
    Terminal t = Terminal::create(cols, rows, QueryColors{});
    t.set_history_form(p == Packing::Plain ? HistoryForm::Plain : HistoryForm::Packed);
    if (p == Packing::Eager) {
      t.screen.content.history.set_pending_budget(0);
      t.screen.content.history.set_hot_bytes(0);
    }
    t.set_scrollback({120, 40, true});
    return t;
  }

  void feed(const std::string& chunk) {
    t.feed(chunk);
    if (packing == Packing::Eager) t.pack_history();
  }
};

// A cell as it shows: its text, its own bits and its style (whatever id the
// style has in the host's table).
struct ShownCell {
  std::uint32_t text = 0;
  CellFlags layout = 0;
  Style style;
  friend bool operator==(const ShownCell&, const ShownCell&) = default;
};

// The stored rows of a store, as cells, and its tables.
struct StoreView {
  std::vector<std::vector<ShownCell>> rows;
  HyperlinkTable links;
  ClusterTable clusters;
  friend bool operator==(const StoreView&, const StoreView&) = default;
};

StoreView store_view(const Terminal& t) {
  StoreView v;
  if (!t.store) return v;
  ScrollbackStoreGuard g = t.store->lock();
  const HistoryWindow w = g->window(0, g->line_count());
  for (std::size_t i = 0; i < w.rows.size(); ++i) {
    std::vector<ShownCell> cells;
    for (std::size_t c = 0; c < w.rows[i].size(); ++c) {
      const Cell& cell = w.rows[i][c];
      cells.push_back(ShownCell{cell.text(), cell.layout_flags(), g->tables().style_of(cell)});
    }
    v.rows.push_back(std::move(cells));
  }
  v.links = g->tables().tables.links;
  v.clusters = g->tables().tables.clusters;
  return v;
}

TEST(PackedHistory, SessionsMatchThePlainForm) {
  for (std::uint32_t seed = 1; seed <= 16; ++seed) {
    std::uint16_t cols = seed % 2 == 0 ? 31 : 12;
    std::uint16_t rows = seed % 3 == 0 ? 4 : 7;
    sessiontest::SessionGen gen(seed, cols, rows);
    std::vector<Host> hosts;
    hosts.reserve(3);
    for (const Packing p : {Packing::Plain, Packing::Eager, Packing::PerSnapshot}) hosts.emplace_back(p, cols, rows);
    for (int step = 0; step < 80; ++step) {
      std::string burst = gen.burst(16);
      // The generator erases the scrollback often; mostly it only clears the
      // screen here, so the history grows past its limit.
      for (std::size_t at = 0; (at = burst.find("\x1b[3J", at)) != std::string::npos;) burst[at + 2] = '2';
      if (gen.chance(30)) burst += kExtras[gen.below(sizeof kExtras / sizeof *kExtras)];
      for (const std::string& chunk : gen.chunks(burst)) {
        for (Host& h : hosts) h.feed(chunk);
      }
      if (gen.chance(15)) {
        cols = static_cast<std::uint16_t>(3 + gen.below(40));
        rows = static_cast<std::uint16_t>(2 + gen.below(9));
        for (Host& h : hosts) h.t.resize(cols, rows);
      }
      if (gen.chance(10)) {
        for (Host& h : hosts) {
          h.t.screen.compact_hyperlinks();
          h.t.screen.compact_clusters();
          if (h.t.store) h.t.store->lock()->compact();
        }
      }
      const bool replay = gen.chance(20);
      const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
      const Host& plain = hosts[0];
      ASSERT_TRUE(testing::same_screen(plain.t.screen, hosts[1].t.screen)) << where;
      ASSERT_TRUE(testing::same_screen(plain.t.screen, hosts[2].t.screen)) << where;
      const History& eager = hosts[1].t.screen.content.history;
      ASSERT_EQ(eager.packed_rows() + (eager.empty() ? 0 : 1), eager.size()) << where;
      ASSERT_EQ(plain.t.screen.content.history.packed_rows(), 0u) << where;
      ASSERT_EQ(store_view(plain.t), store_view(hosts[1].t)) << where;
      ASSERT_EQ(store_view(plain.t), store_view(hosts[2].t)) << where;

      std::vector<std::string> diffs;
      std::vector<std::string> lagging;
      std::vector<std::string> replays;
      for (Host& h : hosts) {
        if (replay) {
          h.t.replay_mode = ReplayMode::Requested;
          ++h.t.replay_generation;
        }
        State now = snapshot(h.t);
        diffs.push_back(escape_bytes(now.diff_from(h.before)));
        lagging.push_back(escape_bytes(now.diff_from(h.long_ago)));
        replays.push_back(now.replay_bytes ? escape_bytes(*now.replay_bytes) : "");
        if (step % 7 == 0) h.long_ago = h.before;
        h.before = std::move(now);
        h.t.replay_mode = ReplayMode::None;
      }
      for (std::size_t i = 1; i < hosts.size(); ++i) {
        ASSERT_EQ(diffs[0], diffs[i]) << where;
        ASSERT_EQ(lagging[0], lagging[i]) << where;
        ASSERT_EQ(replays[0], replays[i]) << where;
      }
      ASSERT_TRUE(testing::invariants_hold(hosts[1].t.screen)) << where;
    }
  }
}

// What a history costs: its own storage, and for its plain rows the style
// entries their cells keep in the table (packed rows keep their styles in
// their records).
std::size_t history_cost(const Screen& s) {
  std::unordered_set<StyleId> styles;
  for (std::size_t i = 0; i < s.content.history.size(); ++i) {
    const Row* plain = s.content.history.plain_row(i);
    if (plain == nullptr) continue;
    for (const Cell& c : plain->written()) {
      if (c.style() != kDefaultStyleId) styles.insert(c.style());
    }
  }
  return s.content.history.storage_bytes() + styles.size() * StyleTable::kEntryBytes;
}

// Output built to defeat the packing: however it is made, the packed history
// holds every row the plain one holds, cell for cell, in no more memory.
TEST(PackedHistory, OutputBuiltAgainstThePackingCostsNoMoreThanPlainRows) {
  constexpr std::uint16_t kCols = 100;
  constexpr int kRows = 320;
  struct Case {
    const char* name;
    std::string (*cell)(int n);  // the bytes that write cell n
    bool resize;
  };
  const Case cases[] = {
      {"a new attribute set in every cell",
       [](int n) {
         return "\x1b[38;2;" + std::to_string(n % 256) + ";" + std::to_string(n / 256 % 256) + ";7;48;5;" +
                std::to_string(n % 251) + "mx";
       },
       false},
      {"a new link in every cell",
       [](int n) { return "\x1b]8;;https://h/" + std::to_string(n) + "\x1b\\x"; }, false},
      {"long combining clusters",
       [](int n) {
         std::string out = "a";
         for (int m = 0; m < 6; ++m) {
           const int mark = 0x300 + (n + m * 7) % 0x70;
           out += static_cast<char>(0xC0 | (mark >> 6));
           out += static_cast<char>(0x80 | (mark & 0x3F));
         }
         return out;
       },
       false},
      {"rows that change width through resizes",
       [](int n) { return "\x1b[38;5;" + std::to_string(n % 256) + "mw"; }, true},
  };
  for (const Case& c : cases) {
    Terminal plain = Host::make(Packing::Plain, kCols, 10);
    Terminal packed = Host::make(Packing::PerSnapshot, kCols, 10);
    for (Terminal* t : {&plain, &packed}) t->set_scrollback({300, 100, true});
    int n = 0;
    for (int row = 0; row < kRows; ++row) {
      std::string line;
      for (int col = 0; col < kCols; ++col) line += c.cell(n++);
      line += "\r\n";
      for (Terminal* t : {&plain, &packed}) {
        t->feed(line);
        if (row % 16 == 0) (void)snapshot(*t);
        if (c.resize && row % 40 == 39) t->resize(row % 80 == 39 ? 63 : kCols, 10);
      }
    }
    (void)snapshot(plain);
    (void)snapshot(packed);
    ASSERT_TRUE(testing::same_screen(plain.screen, packed.screen)) << c.name;
    // Rewrapping joins rows again; without it the history is full.
    if (!c.resize) {
      EXPECT_EQ(packed.screen.content.history.size(), 300u) << c.name;
    }
    EXPECT_EQ(store_view(plain), store_view(packed)) << c.name;
    EXPECT_LE(history_cost(packed.screen), history_cost(plain.screen)) << c.name;
  }
}


// A wide window full of long rows, narrowed: the rewrapped history is packed
// again at the next snapshot and costs about its text (2 bytes a character at
// most, with the records' headers and the blocks' spare room), not the plain
// rows of either width (28 bytes a cell), so narrowing a window cannot leave
// the wide rows' cost behind.
TEST(PackedHistory, ANarrowedWindowKeepsItsHistoryAtTheCostOfItsText) {
  constexpr std::uint16_t kWideCols = 512;
  constexpr std::size_t kLongRows = 600;
  constexpr std::size_t kWritten = kLongRows * (kWideCols - 1);
  Terminal t = Host::make(Packing::PerSnapshot, kWideCols, 128);
  t.set_scrollback({5000, 1000, true});
  std::string out;
  for (std::size_t row = 0; row < kLongRows; ++row) {
    const std::string n = std::to_string(row);
    out += std::string(kWideCols - 1 - n.size(), '0') + n + "\r\n";
  }
  t.feed(out);
  // Rows are packed at the frame after the one they arrived in.
  const auto settle = [&t] {
    (void)snapshot(t);
    (void)snapshot(t);
  };
  settle();
  const History& history = t.screen.content.history;
  EXPECT_LE(history.storage_bytes(), 2 * history.size() * (kWideCols - 1));

  t.resize(100, 30);
  settle();
  ASSERT_GT(history.size(), kLongRows * 5);            // every long row now takes six
  EXPECT_EQ(history.packed_rows() + 1, history.size());  // all but the newest
  EXPECT_LE(history.storage_bytes(), 2 * kWritten);
}

}  // namespace
}  // namespace quenlar
