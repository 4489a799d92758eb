#pragma once
// Test support for the emulator: feeding bytes, the screen as text, and a
// whole-record comparison that names the first field that differs.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/testing/bytes.hpp"
#include "vt/src/screen/grid/row_ids.hpp"
#include "vt/src/screen/parser/utf8_stream.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar::testing {

// A screen of the given size with the given bytes fed.
inline Screen screen_after(std::string_view bytes, int cols = 20, int rows = 5) {
  Screen s(cols, rows);
  s.feed(bytes);
  return s;
}

// The text of one row: each cell's character and its cluster, right halves
// skipped, trailing blanks removed.
inline std::string row_text(const Screen& s, const Row& row) {
  std::string out;
  for (const Cell& c : row) {
    if (c.is_wide_tail()) continue;
    const std::uint32_t base = s.base_char(c);
    push_utf8(out, base == 0 ? 0x20 : base);
    for (const std::uint32_t cp : s.cluster_marks(c)) push_utf8(out, cp);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

inline std::string row_text(const Screen& s, int r) { return row_text(s, s.row(r)); }

// The style of the cell at (r, c).
inline Style style_at(const Screen& s, int r, int c) { return s.style_of(s.cell(r, c)); }

// The cell in its style with the link `link` (an id of s's table).
inline Cell with_link(const Screen& s, Cell c, std::uint32_t link) {
  Style style = s.style_of(c);
  style.link = link;
  c.set_style(s.styles().intern(style));
  return c;
}

// The link id of a cell of `s`.
inline std::uint32_t link_of(const Screen& s, const Cell& c) { return s.style_of(c).link; }

// A blank of `s` on this background.
inline Cell blank_with_bg(const Screen& s, CellColor bg) {
  Style style;
  style.bg = bg;
  return s.make_cell(0x20, style);
}

// The grid as text, one line per row joined by "|", trailing empty rows dropped.
inline std::string screen_text(const Screen& s) {
  std::vector<std::string> lines;
  for (int r = 0; r < s.rows(); ++r) lines.push_back(row_text(s, r));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '|';
    out += lines[i];
  }
  return out;
}

// Stores every cell of every row (grid, saved grid, history), as rows that
// held all their cells would: the reference the rows that store only what
// was written are compared with.
inline void store_every_cell(Screen& s) {
  for (int r = 0; r < s.rows(); ++r) s.write_row(r).write_cells(s.row(r).size());
  for (Row& row : s.content.saved_grid) row.write_cells(row.size());
  History full = History::like(s.content.history);
  for (Row row : s.content.history) {
    row.write_cells(row.size());
    full.push_back(std::move(row));
  }
  s.content.history = std::move(full);
}

// Makes `rows` the Screen's history, oldest first, with every row but the
// newest packed, as rows that have waited a frame are.
inline void set_history(Screen& s, std::vector<Row> rows) {
  s.content.history.clear();
  for (Row& row : rows) s.content.history.push_back(std::move(row));
  s.content.history.pack_pending();
}

// The cells of a row, copied out of its storage.
inline std::vector<Cell> cells_of(const Row& row) { return std::vector<Cell>(row.begin(), row.end()); }

// Every field of the two records, except the parser's scratch.
inline ::testing::AssertionResult same_screen(const Screen& a, const Screen& b) {
  auto differ = [](const char* what) { return ::testing::AssertionFailure() << "screens differ in " << what; };
  if (a.cols() != b.cols() || a.rows() != b.rows()) return differ("size");
  // Cells by what their style ids stand for: each Screen has its own table.
  for (int r = 0; r < a.rows(); ++r)
    if (!same_row_styles(a.row(r), a.styles(), b.row(r), b.styles()))
      return differ("grid") << " at row " << r << ": \"" << row_text(a, r) << "\" vs \"" << row_text(b, r) << "\"";
  if (a.cursor != b.cursor) return differ("cursor and pen");
  if (a.margins != b.margins) return differ("margins or tab stops");
  if (a.modes != b.modes) return differ("modes");
  if (a.content.history != b.content.history) return differ("history");
  if (a.content.history_limit != b.content.history_limit || a.content.history_lines != b.content.history_lines)
    return differ("history limit or count");
  if (a.content.saved_grid.size() != b.content.saved_grid.size()) return differ("saved grid");
  for (std::size_t r = 0; r < a.content.saved_grid.size(); ++r)
    if (!same_row_styles(a.content.saved_grid[r], a.styles(), b.content.saved_grid[r], b.styles()))
      return differ("saved grid") << " at row " << r;
  if (a.tables != b.tables) return differ("link or cluster tables");
  if (a.colors != b.colors) return differ("colours");
  if (a.queues.replies != b.queues.replies)
    return differ("replies") << ": " << escape_bytes(a.queues.replies) << " vs " << escape_bytes(b.queues.replies);
  if (a.queues != b.queues) return differ("queues");
  if (a.identity != b.identity) return differ("identity");
  if (a.features != b.features) return differ("features");
  if (a.integration != b.integration) return differ("shell integration or status");
  if (a.images.placements != b.images.placements) return differ("placements");
  if (a.images.kitty_chunks != b.images.kitty_chunks || a.images.kitty_command != b.images.kitty_command ||
      a.images.kitty_chunking != b.images.kitty_chunking || a.images.multipart_data != b.images.multipart_data ||
      a.images.multipart_args != b.images.multipart_args || a.images.multipart_active != b.images.multipart_active ||
      a.images.image_generation != b.images.image_generation || a.images.kitty_images.size() != b.images.kitty_images.size() ||
      a.images.image_files.size() != b.images.image_files.size())
    return differ("image state");
  // The numbers of the last control sequence are scratch of its dispatch,
  // and its bytes too once it has been dispatched: the bulk paths take a
  // whole SGR without collecting either.
  const auto state_of = [](const ParserFields& p) {
    ParserFields s = p;
    s.decode_buffer.clear();
    s.csi_params.clear();
    s.csi_param_colon.clear();
    if (s.parser_state != ParserState::Csi) s.csi_buffer.clear();
    return s;
  };
  if (state_of(a.parser) != state_of(b.parser)) return differ("parser state");
  return ::testing::AssertionSuccess();
}

// A case table's setup step that changes nothing.
inline void none(Screen&) {}

// Fails the test when an invariant of the record is broken.
inline ::testing::AssertionResult invariants_hold(const Screen& s) {
  const std::string broken = s.verify_invariants();
  if (broken.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << broken;
}

}  // namespace quenlar::testing
