#pragma once
// Screens built cell by cell for the renderer and diff tests, and a history
// store kept in memory.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "vt/src/screen/grid/row.hpp"
#include "vt/src/screen/diff/history_store.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar::difftest {

inline Cell text_cell(std::uint32_t ch) { return Cell(ch); }

// ASCII text into row r from column c, every cell in `style`.
inline void put_text(Screen& s, std::int32_t r, std::int32_t c, std::string_view text, const Style& style = {}) {
  const StyleId id = s.styles().intern(style);
  Row& row = s.write_row(r);
  for (const char ch : text) row[static_cast<std::size_t>(c++)] = Cell(static_cast<unsigned char>(ch), id);
}

// A cell of `s` with character ch in `style`.
inline Cell styled_cell(const Screen& s, std::uint32_t ch, const Style& style) { return s.make_cell(ch, style); }

// A wide character at (r, c) with its right half at c + 1.
inline void put_wide(Screen& s, std::int32_t r, std::int32_t c, std::uint32_t ch) {
  Row& row = s.write_row(r);
  row[static_cast<std::size_t>(c)] = text_cell(ch);
  row[static_cast<std::size_t>(c + 1)] = text_cell(kWideTail);
}

inline void set_wrapped(Screen& s, std::int32_t r, bool on = true) {
  Cell& last = s.write_row(r).back();
  if (on) {
    last.set(CellFlag::Wrapped);
  } else {
    last.clear(CellFlag::Wrapped);
  }
}

// A cell of `s` with character ch and the link `link` (an id of s's table).
inline Cell linked_cell(const Screen& s, std::uint32_t ch, std::uint32_t link, Style style = {}) {
  style.link = link;
  return s.make_cell(ch, style);
}

// Adds a link to the Screen's table (appending even when present, as another
// Screen's table may number it differently) and returns its id.
inline std::uint32_t add_link(Screen& s, std::string id, std::string uri) {
  s.tables.links.ids.push_back(std::move(id));
  s.tables.links.uris.push_back(std::move(uri));
  return static_cast<std::uint32_t>(s.tables.links.uris.size());
}

// Adds the cluster of `base` and `marks` to the Screen's table (appending
// even when present) and returns its id.
inline std::uint32_t add_cluster(Screen& s, std::uint32_t base, std::vector<std::uint32_t> marks) {
  marks.insert(marks.begin(), base);
  s.tables.clusters.entries.push_back(std::move(marks));
  return static_cast<std::uint32_t>(s.tables.clusters.entries.size());
}

// A cell holding a new cluster of `base` and `marks` in the default style.
inline Cell cluster_cell(Screen& s, std::uint32_t base, std::vector<std::uint32_t> marks) {
  Cell c;
  c.set_cluster(add_cluster(s, base, std::move(marks)));
  return c;
}

// History rows kept in memory, numbered so the newest ends at line_count.
class MemoryStore : public HistoryStore {
 public:
  // The first pushed row becomes line first_line.
  explicit MemoryStore(std::int32_t width, std::uint64_t first_line = 0)
      : width_(width), tables_(1, 1), line_count_(first_line) {}
  std::uint64_t line_count() const override { return line_count_; }
  std::int32_t row_width() const override { return width_; }
  const Screen& tables() const override { return tables_; }
  HistoryWindow window(std::uint64_t from, std::uint64_t to) const override {
    HistoryWindow w;
    const std::uint64_t base = line_count_ - rows_.size();
    std::uint64_t first = std::max(from, base);
    if (first > to) first = to;
    w.first = first;
    if (to <= line_count_ && first >= base) {
      std::vector<RowView> views;
      for (std::uint64_t l = first; l < to; ++l) views.emplace_back(rows_[static_cast<std::size_t>(l - base)]);
      w.rows = DecodedRows(std::move(views));
    }
    return w;
  }
  // Appends a row (cut or padded to the width) as line line_count.
  void push(Row row) {
    row.resize(static_cast<std::size_t>(width_));
    rows_.push_back(std::move(row));
    ++line_count_;
  }
  // Forgets every stored row but keeps the line count.
  void drop_all() { rows_.clear(); }
  // Makes the store's rows take their styles from `s`'s table.
  void share_styles(const Screen& s) { tables_.share_styles(s); }
  Screen& mutable_tables() { return tables_; }

 private:
  std::int32_t width_;
  Screen tables_;
  std::deque<Row> rows_;
  std::uint64_t line_count_ = 0;
};

}  // namespace quenlar::difftest
