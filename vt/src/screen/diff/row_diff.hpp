#pragma once
// The row writer of the screen diff: for each row, the span of cells that
// differ from the client's copy is redrawn and trailing blanks are cleared with
// an erase to the end of the line; soft wraps are written so that the client's
// own wrap flags match. Without an old Screen it draws every row afresh.

#include <cstddef>
#include <cstdint>
#include <span>

#include "vt/src/screen/grid/row.hpp"

namespace quenlar {
class Screen;
}

namespace quenlar::diff {

struct Renderer;

// A list of rows given as grid rows, as row views (history rows read from
// the store) or as plain arrays of cells, without copying any. All convert
// implicitly, so callers pass any kind of list.
class RowsView {
 public:
  RowsView(std::span<const Row> rows) : grid_(rows), size_(rows.size()) {}
  RowsView(std::span<const RowView> rows) : views_(rows), size_(rows.size()) {}
  RowsView(std::span<const std::span<const Cell>> rows) : spans_(rows), size_(rows.size()) {}
  std::size_t size() const { return size_; }
  RowView operator[](std::size_t i) const {
    if (!views_.empty()) return views_[i];
    if (!spans_.empty()) return spans_[i];
    return grid_[i];
  }

 private:
  std::span<const Row> grid_;
  std::span<const RowView> views_;
  std::span<const std::span<const Cell>> spans_;
  std::size_t size_ = 0;
};

// Writes every row of `new_rows` that differs from old's row offset + i (a
// blank row where that does not exist), or every row from scratch when old is
// null. `rows` is the screen height for the soft-wrap rules; a row's wrap
// counts only when the next index is below `limit`. Returns whether anything
// was written.
bool diff_rows(std::int32_t cols, std::int32_t rows, Renderer& r, const Screen& source, RowsView new_rows,
               const Screen* old, std::uint64_t offset, std::size_t limit);

// diff_rows over every grid row of new_screen, with new_screen as the source.
bool diff_screen(const Screen& new_screen, Renderer& r, const Screen* old, std::uint64_t offset);

// Row r of old's grid equals history row r (ids resolved by `tables`).
bool row_matches(const Screen& old, const Screen& tables, RowsView history, std::size_t r);

// One past the last grid row with content, or the cursor row when larger.
std::int32_t content_height(const Screen& s);

}  // namespace quenlar::diff
