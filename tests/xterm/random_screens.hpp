#pragma once
// Seeded random Screens built cell by cell, and random changes between them
// (text, wide characters, combining marks, every colour form, attributes,
// links, soft wraps, scrolls with their history rows, modes, scroll regions,
// cursor, pen and the alternate screen).

#include <cstdint>
#include <random>

#include "vt/src/screen/screen.hpp"
#include "vt/tests/diff_test_support.hpp"

namespace quenlar::xterm {

class ScreenGen {
 public:
  explicit ScreenGen(std::uint32_t seed) : rng_(seed) {}

  Screen initial(std::int32_t cols, std::int32_t rows);
  // A changed copy of prev; rows that scroll off are pushed into the store.
  Screen mutate(const Screen& prev, difftest::MemoryStore& store);

  std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(rng_() % n); }
  bool chance(std::uint32_t percent) { return below(100) < percent; }

 private:
  CellColor random_color();
  Style random_style(Screen& s);
  // Random content from column `from` of the row.
  void fill(Screen& s, Row& row, std::int32_t from);
  Row random_row(Screen& s);
  // Keeps wide pairs whole after cell c was overwritten.
  static void repair_pairs(Row& row);

  std::mt19937 rng_;
};

}  // namespace quenlar::xterm
