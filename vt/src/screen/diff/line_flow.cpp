/*
 * Writes one row per call as the next line of the flow, and records whether that row soft-wrapped
 * into the next. A line that does not continue the previous one is preceded by a pen reset and CR
 * LF, except the first, and is tracked at column 0. A continued line relies on the client's
 * pending wrap instead. Rows are cut to the flow's width.
 */
#include "vt/src/screen/diff/line_flow.hpp"

#include <algorithm>

#include "vt/src/screen/diff/compare.hpp"
#include "vt/src/screen/diff/renderer.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar::diff {

void LineFlow::write(RowView row, bool wrap_allowed) {
  if (index_ > 0 && !prev_continued_) {
    r_.reset_pen();
    r_.out.append("\r\n");
  }
  if (!prev_continued_) r_.set_known(index_, 0);
  const std::size_t m = std::min(static_cast<std::size_t>(std::max(cols_, 0)), row.size());
  const RowView cells = row.first(m);
  const auto mi = static_cast<std::int32_t>(m);
  // Only a row at least cols_ wide continues, e.g. at 80 columns a 100-cell row is cut to 80 cells
  // and continues if cell 79 is Wrapped.
  const bool continues = m > 0 && wrap_allowed && row.size() >= static_cast<std::size_t>(cols_) &&
                         cells[m - 1].has(CellFlag::Wrapped);
  const std::int32_t to = continues ? cols_ : content_length(cells);
  if (prev_continued_) {
    // The client wraps only when a character follows, so a carried-into line
    // gets at least one cell.
    const std::int32_t end = std::min(std::max(to, 1), mi);
    r_.render_span(index_, cells, 0, end, true);
    // When the carried line stops short of its cells and its first cell has a background that is
    // not the default, the rest of the line is erased with the default pen.
    if (end < mi && r_.source != nullptr && r_.source->style_of(cells[0]).bg != kDefaultColor) {
      r_.move_to_column(end);
      r_.reset_pen();
      r_.out.append("\x1b[K");
    }
  } else {
    r_.render_span(index_, cells, 0, to, false);
  }
  prev_continued_ = continues;
  ++index_;
}

}  // namespace quenlar::diff
