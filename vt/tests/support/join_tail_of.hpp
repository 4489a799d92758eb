#pragma once
// Test support: the join tail of a cell given as its code points, the base
// character first.

#include <cstdint>
#include <vector>

#include "vt/src/unicode/grapheme.hpp"

namespace quenlar::testing {

inline JoinTail tail_of(std::vector<std::uint32_t> cell) {
  const std::uint32_t base = cell.front();
  cell.erase(cell.begin());
  return join_tail(base, cell);
}

}  // namespace quenlar::testing
