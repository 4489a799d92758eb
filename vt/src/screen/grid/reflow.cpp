// Rewrapping of rows, the grid and the history, and the size fields.

#include "vt/src/screen/grid/reflow.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "vt/src/screen/screen.hpp"

namespace quenlar {

namespace {

// Tab stops stand at every positive multiple of this column.
constexpr std::int32_t kTabWidth = 8;

bool last_cell_wrapped(const Row& row) { return !row.empty() && row.back().has(CellFlag::Wrapped); }

void clear_wrapped(Row& row) {
  if (last_cell_wrapped(row)) row.back().clear(CellFlag::Wrapped);
}

// One past the last cell that is not a plain blank.
std::size_t length_without_blanks(const Row& row) {
  std::size_t length = row.fill() == kBlankCell ? row.extent() : row.size();
  while (length > 0 && row[length - 1] == kBlankCell) --length;
  return length;
}


// Output rows gathered in a list.
struct RowListSink {
  std::vector<Row>& rows;
  void push(Row row) { rows.push_back(std::move(row)); }
  Row& back() { return rows.back(); }
};

// Output rows appended to a history that keeps at most `cap` of them.
struct HistorySink {
  History& history;
  std::size_t cap;
  void push(Row row) {
    history.push_back(std::move(row));
    if (history.size() > cap) (void)history.pop_front();
  }
  Row& back() { return history.back(); }
};

// Builds the output rows of one reflow, one input row at a time. The line
// buffer collects the cells of the next output row.
template <typename Sink>
class Rewrapper {
 public:
  Rewrapper(std::size_t width, Sink sink, StyleTable& styles) : width_(width), sink_(sink), styles_(styles) {
    line_.reserve(width);
  }

  // The next input row; it may be moved from.
  void add(Row& in, bool on_cursor, std::uint64_t cursor_col) {
    const std::size_t k = in.size();

    // A row of the new width that starts a row and holds no cursor moves
    // to the output as it is.
    if (line_.empty() && !on_cursor && k == width_) {
      carry_ = last_cell_wrapped(in);
      emit(std::move(in));
      return;
    }

    const bool wrapped = last_cell_wrapped(in);
    std::size_t length = k;
    if (wrapped) {
      if (in.back().has(CellFlag::WidePad)) length = k - 1;
    } else {
      length = length_without_blanks(in);
      // Trailing blanks up to the cursor stay, so the cursor keeps its column.
      if (on_cursor) length = std::max<std::size_t>(length, std::min<std::uint64_t>(k, cursor_col + 1));
    }

    copy_cells(in, length, wrapped, on_cursor, cursor_col);
    if (wrapped) {
      // The cursor stood past the content (on the pad of a wide character
      // that moved on): it follows the content to the next copied cell.
      if (on_cursor && cursor_col >= length) pending_ = true;
      return;
    }
    end_line(on_cursor && cursor_col >= length);
  }

  // After the last input row; returns where the cursor went.
  ReflowResult finish() {
    if (pending_) record_cursor(emitted_, line_.size());
    if (!line_.empty()) {
      flush_padded();
    } else if (emitted_ > 0) {
      clear_wrapped(sink_.back());
    }
    result_.cursor_beyond = result_.cursor_found && result_.cursor_row >= emitted_;
    return std::move(result_);
  }

 private:
  // The blank that keeps a double-width character out of the last column:
  // its colours, link and underline, none of its flags.
  Cell wide_pad_for(const Cell& wide) {
    if (wide.style() != padded_style_) {
      Style s = styles_[wide.style()];
      s.flags = 0;
      padded_style_ = wide.style();
      pad_style_ = styles_.intern(s);
    }
    Cell pad(0x20, pad_style_);
    pad.set(CellFlag::WidePad | CellFlag::Wrapped);
    return pad;
  }

  void record_cursor(std::uint64_t row, std::uint64_t col) {
    result_.cursor_found = true;
    result_.cursor_row = row;
    result_.cursor_col = col;
  }

  void emit(Row row) {
    sink_.push(std::move(row));
    ++emitted_;
  }

  void emit_line() {
    emit(Row(line_, width_));
    line_.clear();
    carry_ = true;
  }

  // The cells collected so far, the rest of the row blank.
  void flush_padded() {
    emit(Row(line_, width_));
    line_.clear();
  }

  void copy_cells(const Row& in, std::size_t length, bool wrapped, bool on_cursor, std::uint64_t cursor_col) {
    for (std::size_t v = 0; v < length; ++v) {
      if (v + 1 < length && !in[v].is_wide_tail() && in[v + 1].is_wide_tail() && line_.size() + 1 == width_) {
        // A double-width character cannot start in the last column.
        line_.push_back(wide_pad_for(in[v]));
        emit_line();
      }
      if ((on_cursor && v == cursor_col) || (v == 0 && pending_)) record_cursor(emitted_, line_.size());
      // A right half never starts a row: at width 1 a double-width character
      // keeps its left half alone, as printing leaves it there.
      if (in[v].is_wide_tail() && line_.empty()) continue;
      Cell cell = in[v];
      cell.clear(CellFlag::Wrapped | CellFlag::WidePad);
      line_.push_back(cell);
      if (line_.size() == width_) {
        if (v + 1 < length || wrapped) line_.back().set(CellFlag::Wrapped);
        emit_line();
      }
    }
    if (length > 0) pending_ = false;
  }

  // A row that is not wrapped ends its logical line.
  void end_line(bool cursor_after_content) {
    if (cursor_after_content && line_.empty() && carry_) {
      // The line ends exactly at a row boundary and the cursor stood just
      // after its last cell: it stays on that cell with a pending wrap,
      // rather than jumping to the start of the next row.
      record_cursor(emitted_ - 1, width_ - 1);
      result_.cursor_pending_wrap = true;
    } else if (cursor_after_content || pending_) {
      record_cursor(emitted_, line_.size());
    }
    if (!line_.empty()) {
      flush_padded();
    } else if (carry_) {
      clear_wrapped(sink_.back());
    } else {
      emit(Row(width_, kBlankCell));
    }
    carry_ = false;
    pending_ = false;
  }

  std::size_t width_;
  Sink sink_;
  StyleTable& styles_;
  // The style of the last pad, and of the wide character it was made for.
  StyleId padded_style_ = kDefaultStyleId;
  StyleId pad_style_ = kDefaultStyleId;
  ReflowResult result_;
  std::vector<Cell> line_;
  std::uint64_t emitted_ = 0;
  bool carry_ = false;    // the line buffer was emptied by a full row of the current line
  bool pending_ = false;  // the cursor goes to the next copied cell
};

}  // namespace

bool is_blank_row(const Row& row) {
  const std::span<const Cell> cells = row.written();
  return (row.extent() == row.size() || row.fill() == kBlankCell) &&
         std::all_of(cells.begin(), cells.end(), [](const Cell& c) { return c == kBlankCell; });
}

ReflowResult reflow_rows(std::vector<Row> rows, std::uint64_t width, std::uint64_t cursor_row,
                         std::uint64_t cursor_col, StyleTable& styles) {
  ReflowResult result;
  result.rows.reserve(rows.size());
  Rewrapper<RowListSink> rewrapper(static_cast<std::size_t>(width), RowListSink{result.rows}, styles);
  for (std::size_t w = 0; w < rows.size(); ++w) rewrapper.add(rows[w], w == cursor_row, cursor_col);
  ReflowResult found = rewrapper.finish();
  found.rows = std::move(result.rows);
  return found;
}

GridCursor reflow_grid(History& history, std::vector<Row>& grid, std::int32_t cols, std::int32_t rows,
                       std::int32_t cursor_col, std::int32_t cursor_row) {
  const auto last_row = static_cast<std::int32_t>(grid.size()) - 1;
  const std::size_t c = grid.empty() ? 0 : static_cast<std::size_t>(std::clamp(cursor_row, 0, last_row));
  const auto column = static_cast<std::uint64_t>(std::max(cursor_col, 0));
  while (grid.size() > c + 1 && is_blank_row(grid.back())) grid.pop_back();

  ReflowResult r = reflow_rows(std::move(grid), static_cast<std::uint64_t>(cols), c, column, history.styles());

  const std::size_t height = static_cast<std::size_t>(rows);
  const std::size_t k = r.rows.size() > height ? r.rows.size() - height : 0;
  for (std::size_t i = 0; i < k; ++i) history.push_back(std::move(r.rows[i]));
  history.trim_to(kReflowHistoryCap);
  grid.clear();
  grid.reserve(height);
  for (std::size_t i = k; i < r.rows.size(); ++i) grid.push_back(std::move(r.rows[i]));
  while (grid.size() < height) grid.push_back(blank_row(cols));

  const std::int64_t line = static_cast<std::int64_t>(r.cursor_found ? r.cursor_row : k) - static_cast<std::int64_t>(k);
  if (r.cursor_beyond && line >= rows) return GridCursor{cols - 1, rows - 1, true};
  if (r.cursor_pending_wrap && line >= 0 && line < rows) {
    return GridCursor{cols - 1, static_cast<std::int32_t>(line), true};
  }
  const std::int64_t col = r.cursor_found ? static_cast<std::int64_t>(r.cursor_col) : 0;
  return GridCursor{static_cast<std::int32_t>(std::clamp<std::int64_t>(col, 0, cols - 1)),
                    static_cast<std::int32_t>(std::clamp<std::int64_t>(line, 0, rows - 1)), false};
}

void Screen::reflow_history(History& history, std::int32_t width) {
  if (history.empty()) return;
  // Row by row from the oldest, each leaving the old history as its rewrap
  // enters the new one, so the two never both hold the whole history.
  History rewrapped = History::like(history);
  {
    Rewrapper<HistorySink> rewrapper(static_cast<std::size_t>(std::max(width, 0)),
                                     HistorySink{rewrapped, kReflowHistoryCap}, history.styles());
    while (!history.empty()) {
      Row row = history.row(0);
      (void)history.pop_front();
      rewrapper.add(row, false, 0);
    }
    (void)rewrapper.finish();
  }
  history = std::move(rewrapped);
}

void Screen::apply_size(std::int32_t cols, std::int32_t rows) {
  set_size_fields(cols, rows);
  margins.tab_stops.assign(static_cast<std::size_t>(std::max(cols, 0)), false);
  for (std::int32_t c = kTabWidth; c < cols; c += kTabWidth) margins.tab_stops[static_cast<std::size_t>(c)] = true;
  margins.scroll_top = 0;
  margins.scroll_bottom = rows - 1;
  margins.left_margin = 0;
  margins.right_margin = cols - 1;
  cursor.pending_wrap = false;
  cursor.last_print = LastPrint{};
  images.placements.clear();
}

}  // namespace quenlar
