#pragma once
// The view through which the screen diff reads stored history rows: copies of
// the newest rows that scrolled off the grid, numbered by absolute line. The
// host keeps the store (and its lock); the diff only reads a window of it.

#include <cstdint>
#include <span>
#include <vector>

#include "vt/src/screen/grid/row.hpp"
#include "vt/src/screen/history/decoded_rows.hpp"

namespace quenlar {

class Screen;

// The stored rows of the absolute lines first, first + 1, ... (oldest first).
// The views stay valid while the window lives and the store is not changed;
// their link and cluster ids refer to HistoryStore::tables().
struct HistoryWindow {
  std::uint64_t first = 0;
  DecodedRows rows;
};

class HistoryStore {
 public:
  virtual ~HistoryStore() = default;
  // The absolute number of the line after the newest stored row.
  virtual std::uint64_t line_count() const = 0;
  // The width every stored row has.
  virtual std::int32_t row_width() const = 0;
  // The Screen whose hyperlink and cluster tables the stored ids refer to.
  virtual const Screen& tables() const = 0;
  // The stored rows of the lines from `from` up to `to` - 1; `first` is later
  // than `from` when older lines are no longer stored, and the rows are empty
  // when nothing in the range is stored.
  virtual HistoryWindow window(std::uint64_t from, std::uint64_t to) const = 0;
};

}  // namespace quenlar
