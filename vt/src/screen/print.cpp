// Printing one code point: character sets, widths, joining into the previous
// cell, the pending wrap, margins, insert mode and double-width characters;
// and the bulk paths for runs of printable ASCII and of UTF-8 text, which
// leave exactly what printing each character would.

#include "vt/src/screen/print.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vt/src/screen/parser/utf8_stream.hpp"
#include "vt/src/screen/screen.hpp"
#include "vt/src/unicode/width.hpp"
#include "vt/src/unicode/width_lookup.hpp"

namespace quenlar {

namespace {

constexpr std::uint32_t kNoBreakSpace = 0xA0;

// The printable run writes whole cells from an image of the pen built in
// registers; it relies on this layout.
static_assert(std::endian::native == std::endian::little);
static_assert(offsetof(Cell, ch) == 0 && offsetof(Cell, fg) == 4 && offsetof(Cell, bg) == 8 &&
              offsetof(Cell, ul_color) == 12 && offsetof(Cell, link) == 16 && offsetof(Cell, cluster) == 20 &&
              offsetof(Cell, flags) == 24 && offsetof(Cell, ul_style) == 26 && sizeof(Cell) == 28);

inline std::uint32_t pen_flags_word(const CursorState& cur) {
  return static_cast<std::uint32_t>(cur.pen_flags) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(cur.pen_ul_style)) << 16);
}

#if defined(__SSE2__)
// A cell as two overlapping 16-byte stores: bytes 0-15 (the character and the
// colours) and bytes 12-27 (underline colour, link, cluster 0, flags,
// underline style, the spare byte). Both agree on the underline colour they
// overlap in, and only the first one changes from cell to cell.
struct PenImage {
  __m128i head;  // the character's word left 0
  __m128i tail;
};
inline PenImage pen_image(const CursorState& cur) {
  return {_mm_set_epi32(cur.pen_ul_color, cur.pen_bg, cur.pen_fg, 0),
          _mm_set_epi32(static_cast<int>(pen_flags_word(cur)), 0, static_cast<int>(cur.pen_link), cur.pen_ul_color)};
}
inline void store_cell(unsigned char* dst, std::uint32_t ch, const PenImage& image) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                   _mm_or_si128(image.head, _mm_cvtsi32_si128(static_cast<int>(ch))));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 12), image.tail);
}
#else
// The 24 bytes of a cell after its character (colours, link, cluster 0,
// flags, underline style, the spare byte), built once from the pen.
struct PenImage {
  std::uint32_t words[6];
};
inline PenImage pen_image(const CursorState& cur) {
  return {{static_cast<std::uint32_t>(cur.pen_fg), static_cast<std::uint32_t>(cur.pen_bg),
           static_cast<std::uint32_t>(cur.pen_ul_color), cur.pen_link, 0, pen_flags_word(cur)}};
}
inline void store_cell(unsigned char* dst, std::uint32_t ch, const PenImage& image) {
  std::memcpy(dst, &ch, sizeof ch);
  std::memcpy(dst + 4, image.words, sizeof image.words);
}
#endif

// How many of the first `limit` characters are printable ASCII, counted the
// way the run's own loop stops.
std::size_t printable_prefix(const std::uint8_t* in, std::size_t limit) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: a byte is printable when, moved to the signed
  // range, it lies above 0x1F and below 0x7F.
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i low = _mm_set1_epi8(static_cast<char>(0x1F ^ 0x80));
  const __m128i high = _mm_set1_epi8(static_cast<char>(0x7F ^ 0x80));
  for (; i + 16 <= limit; i += 16) {
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), flip);
    const __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(v, low), _mm_cmplt_epi8(v, high));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(ok));
    if (mask != 0xFFFF) return i + static_cast<std::size_t>(std::countr_one(mask));
  }
#endif
  while (i < limit && in[i] >= 0x20 && in[i] <= 0x7E) ++i;
  return i;
}

// How many of the first `limit` bytes are not C0 controls: a bound on the
// cells a UTF-8 text run can write, since no byte makes more than one cell.
std::size_t text_prefix(const std::uint8_t* in, std::size_t limit) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i low = _mm_set1_epi8(static_cast<char>(0x1F ^ 0x80));
  for (; i + 16 <= limit; i += 16) {
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), flip);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, low)));
    if (mask != 0xFFFF) return i + static_cast<std::size_t>(std::countr_one(mask));
  }
#endif
  while (i < limit && in[i] >= 0x20) ++i;
  return i;
}

std::size_t printable_prefix(const std::uint32_t* in, std::size_t limit) {
  std::size_t i = 0;
  while (i < limit && in[i] >= 0x20 && in[i] <= 0x7E) ++i;
  return i;
}

}  // namespace

void clear_wide_pair(Row& row, std::int32_t col) {
  if (col < 0 || static_cast<std::size_t>(col) >= row.size()) return;
  const Row& cells = row;
  const bool wide_before = col > 0 && char_width(cells[static_cast<std::size_t>(col - 1)].ch) == 2;
  Cell& right = row[static_cast<std::size_t>(col)];
  right.ch = 0x20;
  right.cluster = 0;
  if (wide_before) {
    Cell& left = row[static_cast<std::size_t>(col - 1)];
    left.ch = 0x20;
    left.cluster = 0;
  }
}

bool Screen::last_print_current() const {
  const LastPrint& lp = cursor.last_print;
  return lp.row >= 0 && lp.next_row == cursor.cursor_row && lp.next_col == cursor.cursor_col &&
         lp.pending_wrap == cursor.pending_wrap && lp.row < rows_ && lp.col >= 0 &&
         static_cast<std::size_t>(lp.col) < row(lp.row).size();
}

// Moves the cursor to the next line for a wrap: scrolls at the bottom of the
// region, else moves down unless on the last row.
void Screen::line_feed_in_region() {
  if (cursor.cursor_row == margins.scroll_bottom) {
    scroll_up_one();
  } else if (cursor.cursor_row < rows_ - 1) {
    ++cursor.cursor_row;
  }
}

void Screen::print(std::uint32_t cp) {
  if (cp >= 0x20 && cp <= 0x7E) {
    const bool graphics = parser.active_set == 0 ? parser.g0_graphics : parser.g1_graphics;
    if (!(graphics && cp >= 0x5F)) {
      write_char(cp, 1);
      return;
    }
    cp = dec_special_graphics(cp);
  }
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return;

  const std::uint32_t w = char_width(cp);
  if (w != 0) {
    bool join = false;
    if (is_skin_tone_modifier(cp)) {
      join = true;
    } else if (cursor.zwj_pending && is_extended_pictographic(cp)) {
      join = true;
    } else if (is_regional_indicator(cp) && last_print_current()) {
      const Cell& cell = row(cursor.last_print.row)[static_cast<std::size_t>(cursor.last_print.col)];
      if (is_regional_indicator(cell.ch)) {
        join = true;
        if (cell.cluster != 0 && cell.cluster <= tables.clusters.entries.size()) {
          const auto& entry = tables.clusters.entries[cell.cluster - 1];
          join = std::none_of(entry.begin(), entry.end(), is_regional_indicator);
        }
      }
    }
    if (join && append_combining(cp).attached) {
      cursor.zwj_pending = false;
      return;
    }
    write_char(cp, static_cast<std::int32_t>(w));
    return;
  }

  const CombineResult joined = append_combining(cp);
  if (!joined.attached) {
    if (features.orphan_mark_base && !cursor.pending_wrap && is_combining_mark(cp)) combining_without_base(cp);
    return;
  }
  cursor.zwj_pending = cp == kZeroWidthJoiner && is_extended_pictographic(joined.base);
}

// Writes cp of width w at the cursor (after the wrap and margin rules) and
// advances the cursor.
void Screen::write_char(std::uint32_t cp, std::int32_t w) {
  CursorState& cur = cursor;
  const bool margins_in_force = horizontal_margins_in_force();

  // The pending wrap happens now.
  if (cur.pending_wrap) {
    cur.pending_wrap = false;
    if (modes.autowrap) {
      if (!margins_in_force && cur.cursor_row >= 0 && cur.cursor_row < rows_ && cols_ > 0)
        write_row(cur.cursor_row)[static_cast<std::size_t>(cols_ - 1)].flags |= CellFlag::Wrapped;
      const bool to_margin = margins_in_force && (cur.cursor_col >= margins.left_margin || modes.origin_mode);
      cur.cursor_col = to_margin ? margins.left_margin : 0;
      if (cur.cursor_row == margins.scroll_bottom) {
        if (!margins_in_force ||
            (cur.cursor_col >= margins.left_margin && cur.cursor_col <= margins.right_margin))
          scroll_up_one();
      } else if (cur.cursor_row < rows_ - 1) {
        ++cur.cursor_row;
      }
    }
  }

  // A character that does not fit before the right margin goes to the next line.
  if (margins_in_force && margins.left_margin <= cur.cursor_col && cur.cursor_col <= margins.right_margin &&
      margins.right_margin + 1 < cols_ && modes.autowrap && cur.cursor_col + w > margins.right_margin + 1) {
    cur.cursor_col = margins.left_margin;
    cur.pending_wrap = false;
    line_feed_in_region();
  }

  // A character that does not fit before the right edge.
  if (cur.cursor_col + w > cols_) {
    if (modes.autowrap) {
      if (cur.cursor_row >= 0 && cur.cursor_row < rows_ && cols_ > 0) {
        Row& row = write_row(cur.cursor_row);
        const auto last = static_cast<std::size_t>(cols_ - 1);
        repair_cut(row, cols_ - 1);
        Cell pad;
        pad.fg = cur.pen_fg;
        pad.bg = cur.pen_bg;
        pad.ul_color = cur.pen_ul_color;
        pad.link = cur.pen_link;
        pad.flags = CellFlag::WidePad | CellFlag::Wrapped;
        pad.ul_style = cur.pen_ul_style;
        row[last] = pad;
      }
      cur.cursor_col = 0;
      cur.pending_wrap = false;
      if (cur.cursor_row == margins.scroll_bottom) {
        if (!modes.lr_margin_mode || margins.left_margin == 0) scroll_up_one();
      } else if (cur.cursor_row < rows_ - 1) {
        ++cur.cursor_row;
      }
    } else {
      cur.cursor_col = std::max(cols_ - w, 0);
    }
  }

  if (cur.cursor_row < 0 || cur.cursor_row >= rows_) return;
  cur.last_char = cp;
  if (modes.insert_mode) insert_blank_chars(w);

  const std::int32_t col = cur.cursor_col;
  Row& row = write_row(cur.cursor_row);
  repair_cut(row, col);
  if (col + w < cols_) repair_cut(row, col + w);
  // A character of width 3 writes one cell only: when that cell held the left
  // half of a pair, the right half after it would be left without it.
  if (w == 3 && col + 1 < cols_) repair_cut(row, col + 1);

  Cell cell;
  cell.ch = cp;
  cell.fg = cur.pen_fg;
  cell.bg = cur.pen_bg;
  cell.ul_color = cur.pen_ul_color;
  cell.link = cur.pen_link;
  cell.flags = cur.pen_flags;
  cell.ul_style = cur.pen_ul_style;
  const bool with_tail = w == 2 && col + 1 < cols_;
  const auto end = static_cast<std::size_t>(col + (with_tail ? 2 : 1));
  Cell* cells = row.open_text_run(static_cast<std::size_t>(col), end, cell.link);
  cells[col] = cell;
  if (with_tail) {
    cell.ch = kWideTail;
    cells[col + 1] = cell;
  }
  row.note_written(end);

  // Advance, stopping at the right margin when the cursor is inside it.
  const std::int32_t limit =
      margins_in_force && margins.left_margin <= col && col <= margins.right_margin ? margins.right_margin + 1
                                                                                    : cols_;
  cur.cursor_col = col + w;
  if (cur.cursor_col >= limit) {
    cur.cursor_col = limit - 1;
    if (modes.autowrap) cur.pending_wrap = true;
  }
  cur.last_print = LastPrint{cur.cursor_row, col, cur.cursor_row, cur.cursor_col, cur.pending_wrap};
  cur.zwj_pending = false;
}

void Screen::end_text_run(Row& row, std::int32_t end, std::int32_t last_col, std::uint32_t last_char) {
  // A right half just after the run has lost its left half. (Cleared after
  // the write: the cell before it is the run's own now, narrow or a right
  // half, so only this one changes, as it would printing character by
  // character.)
  if (end < cols_) repair_cut(row, end);

  CursorState& cur = cursor;
  cur.last_char = last_char;
  cur.cursor_col = end;
  if (cur.cursor_col >= cols_) {
    cur.cursor_col = cols_ - 1;
    if (modes.autowrap) cur.pending_wrap = true;
  }
  cur.last_print = LastPrint{cur.cursor_row, last_col, cur.cursor_row, cur.cursor_col, cur.pending_wrap};
  cur.zwj_pending = false;
}

template <typename Char>
std::size_t Screen::print_ascii_run(const Char* text, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const auto first = static_cast<std::uint32_t>(text[done]);
    if (first < 0x20 || first > 0x7E) break;
    CursorState& cur = cursor;
    const bool graphics = parser.active_set == 0 ? parser.g0_graphics : parser.g1_graphics;
    if (cur.pending_wrap || modes.insert_mode || horizontal_margins_in_force() || graphics || !cursor_in_grid()) {
      // The general path decides this one (the wrap, for example).
      print(first);
      ++done;
      continue;
    }
    const std::int32_t col = cur.cursor_col;
    Row& row = write_row(cur.cursor_row);
    repair_cut(row, col);

    // Every cell of the run is its character followed by the same 24 bytes of
    // pen: a few wide stores of an image built once, instead of one store per
    // field.
    const PenImage image = pen_image(cur);

    // Measure the run up to the end of the row (sixteen bytes at a time),
    // so that the row grows to fit it once, then write it.
    const Char* in = text + done;
    const std::size_t run = printable_prefix(in, std::min(n - done, static_cast<std::size_t>(cols_ - col)));
    auto* out = reinterpret_cast<unsigned char*>(
        row.open_text_run(static_cast<std::size_t>(col), col + run, cur.pen_link) + col);
    for (std::size_t k = 0; k < run; ++k) store_cell(out + k * sizeof(Cell), static_cast<std::uint32_t>(in[k]), image);
    // The extent, once for the whole run.
    const auto end = col + static_cast<std::int32_t>(run);
    row.note_written(static_cast<std::size_t>(end));
    end_text_run(row, end, end - 1, static_cast<std::uint32_t>(in[run - 1]));
    done += run;
  }
  return done;
}

template std::size_t Screen::print_ascii_run<std::uint8_t>(const std::uint8_t*, std::size_t);
template std::size_t Screen::print_ascii_run<std::uint32_t>(const std::uint32_t*, std::size_t);

namespace {

// The width of cp when printing it is only writing its cells: 1 or 2 for a
// character that cannot join the cell before it (Screen::print joins zero
// width characters, regional indicators and skin-tone modifiers, and the
// pictograph after a ZWJ, which the run leaves to print at its start), else
// 0. Line drawing from the DEC graphics set maps to other characters, and
// DEL, C1 controls and U+17D8 are print's as well.
inline std::uint32_t plain_width(std::uint32_t cp, bool graphics, const width_lookup::Table& widths) {
  if (cp < 0x7F) return graphics && cp >= 0x5F ? 0 : 1;
  if (cp < 0xA0) return 0;
  if (cp >= width_lookup::kLimit) [[unlikely]] {
    const std::uint32_t w = char_width(cp);
    return w == 3 ? 0 : w;
  }
  if (cp >= 0x1F1E6 && (is_regional_indicator(cp) || is_skin_tone_modifier(cp))) return 0;
  const std::uint32_t w = widths.width(cp);
  return w == 3 ? 0 : w;
}

// The code point of a well-formed three-byte sequence at p, or 0 when p
// starts anything else: the same answer as decode_utf8_unit for those, with
// one test for the shape of all three bytes.
inline std::uint32_t three_byte_code_point(const std::uint8_t* p, std::size_t left) {
  std::uint32_t b0, b1, b2;
  if (left >= 4) {
    // One load for the three bytes (and one more that is not looked at).
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::little) {
      if ((word & 0xC0C0F0u) != 0x8080E0u) return 0;
      b0 = word & 0xFFu;
      b1 = (word >> 8) & 0xFFu;
      b2 = (word >> 16) & 0xFFu;
    } else {
      if ((word & 0xF0C0C000u) != 0xE0808000u) return 0;
      b0 = word >> 24;
      b1 = (word >> 16) & 0xFFu;
      b2 = (word >> 8) & 0xFFu;
    }
  } else {
    if (left < 3 || (p[0] & 0xF0) != 0xE0 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
    b0 = p[0];
    b1 = p[1];
    b2 = p[2];
  }
  const std::uint32_t cp = (b0 & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
  // Overlong forms and surrogates are not well formed.
  if (cp < 0x800 || (cp & 0xF800u) == 0xD800u) return 0;
  return cp;
}

}  // namespace

std::size_t Screen::print_text_run(const std::uint8_t* bytes, std::size_t n) {
  const bool graphics = parser.active_set == 0 ? parser.g0_graphics : parser.g1_graphics;
  const width_lookup::Table& widths = width_lookup::table();
  std::size_t done = 0;
  while (done < n) {
    Utf8Unit unit = decode_utf8_unit(bytes + done, n - done);
    if (unit.length == 0 || unit.cp < 0x20) break;  // an unfinished sequence, or a control
    std::uint32_t w = plain_width(unit.cp, graphics, widths);
    CursorState& cur = cursor;
    if (w == 0 || cur.pending_wrap || cur.zwj_pending || modes.insert_mode || horizontal_margins_in_force() ||
        !cursor_in_grid() || cur.cursor_col + static_cast<std::int32_t>(w) > cols_) {
      // The general path decides this one (a join, the wrap, the right edge).
      print(unit.cp);
      done += unit.length;
      continue;
    }
    const std::int32_t start = cur.cursor_col;
    Row& row = write_row(cur.cursor_row);
    repair_cut(row, start);

    // Decode, measure and write in one pass, up to the end of the row or the
    // first character that is not plain. No byte makes more than one cell,
    // so the rest of the input bounds the room the run needs.
    const PenImage image = pen_image(cur);
    // A row without that room measures the run's bytes first, so that it
    // grows to what the run can fill rather than to the rest of the row.
    std::size_t room = std::min(n - done, static_cast<std::size_t>(cols_ - start));
    if (row.capacity() < static_cast<std::size_t>(start) + room) room = text_prefix(bytes + done, room);
    auto* out = reinterpret_cast<unsigned char*>(row.open_text_run(static_cast<std::size_t>(start), start + room, cur.pen_link));
    const std::int32_t cols = cols_;  // kept in a register: the cell stores could alias it
    std::int32_t col = start;
    std::int32_t last_col = start;
    for (;;) {
      store_cell(out + static_cast<std::size_t>(col) * sizeof(Cell), unit.cp, image);
      if (w == 2) store_cell(out + static_cast<std::size_t>(col + 1) * sizeof(Cell), kWideTail, image);
      last_col = col;
      col += static_cast<std::int32_t>(w);
      done += unit.length;
      if (done == n || col == cols) break;
      Utf8Unit next;
      std::uint32_t next_w;
      const std::uint32_t cp3 = three_byte_code_point(bytes + done, n - done);
      if (cp3 != 0) {
        // U+0800 to U+FFFF, the scripts beyond Latin: no control, no
        // regional indicator or skin tone, always in the table.
        next = {cp3, 3};
        next_w = widths.width(cp3);
        if (next_w == 3) break;
      } else {
        next = decode_utf8_unit(bytes + done, n - done);
        if (next.length == 0 || next.cp < 0x20) break;
        next_w = plain_width(next.cp, graphics, widths);
      }
      if (next_w == 0 || col + static_cast<std::int32_t>(next_w) > cols) break;
      unit = next;
      w = next_w;
    }
    // The extent, once for the whole run.
    row.note_written(static_cast<std::size_t>(col));
    end_text_run(row, col, last_col, unit.cp);
  }
  return done;
}

void Screen::combining_without_base(std::uint32_t cp) {
  if (!cursor_in_grid()) return;
  CursorState& cur = cursor;
  const std::int32_t col = cur.cursor_col;
  const Cell& cell = row(cur.cursor_row)[static_cast<std::size_t>(col)];
  if ((cell.ch != 0 && cell.ch != 0x20) || cell.cluster != 0) return;
  write_row(cur.cursor_row)[static_cast<std::size_t>(col)].ch = kNoBreakSpace;
  cur.cursor_col = col + 1;
  if (cur.cursor_col >= cols_) {
    cur.cursor_col = cols_ - 1;
    if (modes.autowrap) cur.pending_wrap = true;
  }
  cur.last_print = LastPrint{cur.cursor_row, col, cur.cursor_row, cur.cursor_col, cur.pending_wrap};
  cur.zwj_pending = false;
  append_combining(cp);
}

}  // namespace quenlar
