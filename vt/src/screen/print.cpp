// Printing one code point: character sets, widths, joining into the previous
// cell, the pending wrap, margins, insert mode and double-width characters;
// and the bulk paths for runs of printable ASCII and of UTF-8 text, which
// leave exactly what printing each character would.

#include "vt/src/screen/print.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vt/src/screen/parser/utf8_stream.hpp"
#include "vt/src/screen/screen.hpp"
#include "vt/src/screen/wide_text.hpp"
#include "vt/src/unicode/width.hpp"
#include "vt/src/unicode/width_lookup.hpp"

namespace quenlar {

namespace {

constexpr std::uint32_t kNoBreakSpace = 0xA0;
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;

// The printable runs write each cell as one 64-bit word: the character in
// the low half, the pen's style id in the high half.
static_assert(std::endian::native == std::endian::little);
static_assert(std::bit_cast<std::uint64_t>(Cell(0x41, 7)) == (std::uint64_t{7} << 32 | 0x41));

inline std::uint64_t pen_word(StyleId style) { return std::uint64_t{style} << 32; }
inline void store_cell(Cell* dst, std::uint32_t ch, std::uint64_t pen) {
  const std::uint64_t word = pen | ch;
  std::memcpy(static_cast<void*>(dst), &word, sizeof word);
}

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

void clear_wide_pair(const Screen& screen, Row& row, std::int32_t col) {
  if (col < 0 || static_cast<std::size_t>(col) >= row.size()) return;
  const Row& cells = row;
  const bool wide_before = col > 0 && char_width(screen.base_char(cells[static_cast<std::size_t>(col - 1)])) == 2;
  row[static_cast<std::size_t>(col)].set_ch(0x20);
  if (wide_before) row[static_cast<std::size_t>(col - 1)].set_ch(0x20);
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
      if (is_regional_indicator(base_char(cell))) {
        const std::span<const std::uint32_t> marks = cluster_marks(cell);
        join = std::none_of(marks.begin(), marks.end(), is_regional_indicator);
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
        write_row(cur.cursor_row)[static_cast<std::size_t>(cols_ - 1)].set(CellFlag::Wrapped);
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
        repair_cut(*this, row, cols_ - 1);
        // The pad takes the pen's colours, link and underline, none of its
        // flags.
        Style pad_style = cur.pen();
        pad_style.flags = 0;
        Cell pad(0x20, styles_->intern(pad_style));
        pad.set(CellFlag::WidePad | CellFlag::Wrapped);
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
  repair_cut(*this, row, col);
  if (col + w < cols_) repair_cut(*this, row, col + w);
  // A character of width 3 writes one cell only: when that cell held the left
  // half of a pair, the right half after it would be left without it.
  if (w == 3 && col + 1 < cols_) repair_cut(*this, row, col + 1);

  const StyleId style = pen_style();
  const bool with_tail = w == 2 && col + 1 < cols_;
  const auto end = static_cast<std::size_t>(col + (with_tail ? 2 : 1));
  Cell* cells = row.open_text_run(static_cast<std::size_t>(col), end, style);
  cells[col] = Cell(cp, style);
  if (with_tail) cells[col + 1] = Cell(kWideTail, style);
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
  if (end < cols_) repair_cut(*this, row, end);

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
    const std::int32_t start = cur.cursor_col;
    Row& row = write_row(cur.cursor_row);
    repair_cut(*this, row, start);

    std::int32_t end = start;
    std::uint32_t last_char = first;
    StyleId style = pen_style();
    for (;;) {
      // Every cell of the piece is its character and the pen's style id:
      // one store of a word built once. The piece is measured up to the
      // end of the row (sixteen bytes at a time), so that the row grows to
      // fit it once, then written.
      const std::uint64_t pen = pen_word(style);
      const Char* in = text + done;
      const std::size_t run = printable_prefix(in, std::min(n - done, static_cast<std::size_t>(cols_ - end)));
      const std::size_t to = static_cast<std::size_t>(end) + run;
      Cell* cells = end == start ? nullptr : row.extend_text_run(to, style);
      if (cells == nullptr) cells = row.open_text_run(static_cast<std::size_t>(end), to, style);
      Cell* out = cells + end;
      for (std::size_t k = 0; k < run; ++k) store_cell(out + k, static_cast<std::uint32_t>(in[k]), pen);
      end += static_cast<std::int32_t>(run);
      done += run;
      last_char = static_cast<std::uint32_t>(in[run - 1]);
      row.note_written(static_cast<std::size_t>(end));
      if constexpr (!std::is_same_v<Char, std::uint8_t>) {
        break;
      } else {
        // A plain SGR between two pieces of text on the row changes the pen
        // and the run goes on, as printing the pieces apart would leave the
        // row: nothing between them is cut, and the cursor ends where the
        // last piece does.
        if (end == cols_ || n - done < 3 || in[run] != kEsc || in[run + 1] != '[') break;
        const TakenSgr taken = take_plain_sgr(in + run + 2, n - done - 2, style);
        if (taken.length == 0) break;
        done += taken.length + 2;
        if (done == n || text[done] < 0x20 || text[done] > 0x7E) break;
        style = taken.pen;
      }
    }
    // The extent, the cut after the run and the cursor, once for the run.
    end_text_run(row, end, end - 1, last_char);
    if constexpr (std::is_same_v<Char, std::uint8_t>) {
      // The line ends as execute_c0 ends it (no margin is in force here),
      // and the next line's text, if any, goes on in this loop: CR and LF
      // leave every condition of the run as it was.
      if (n - done >= 2 && text[done] == kCr && text[done + 1] == kLf) {
        cur.cursor_col = 0;
        cur.pending_wrap = false;
        index();
        done += 2;
      }
    }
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

// Two well-formed three-byte sequences at p, which has 8 readable bytes:
// their code points, or first 0 when the six bytes are anything else.
struct ThreeBytePair {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
};
inline ThreeBytePair three_byte_pair(const std::uint8_t* p) {
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if ((word & 0xC0C0F0C0C0F0ull) != 0x8080E08080E0ull) return {};
  const auto b = [word](unsigned i) { return static_cast<std::uint32_t>(word >> (8 * i)) & 0xFFu; };
  const std::uint32_t a = (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
  const std::uint32_t c = (b(3) & 0x0Fu) << 12 | (b(4) & 0x3Fu) << 6 | (b(5) & 0x3Fu);
  // Overlong forms and surrogates are not well formed.
  if (a < 0x800 || c < 0x800 || (a & 0xF800u) == 0xD800u || (c & 0xF800u) == 0xD800u) return {};
  return {a, c};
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
    repair_cut(*this, row, start);

    // Decode, measure and write in one pass, up to the end of the row or the
    // first character that is not plain. No byte makes more than one cell,
    // so the rest of the input bounds the room the run needs.
    const StyleId style = pen_style();
    const std::uint64_t pen = pen_word(style);
    // A row without that room measures the run's bytes first, so that it
    // grows to what the run can fill rather than to the rest of the row.
    std::size_t room = std::min(n - done, static_cast<std::size_t>(cols_ - start));
    if (row.capacity() < static_cast<std::size_t>(start) + room) room = text_prefix(bytes + done, room);
    Cell* out = row.open_text_run(static_cast<std::size_t>(start), start + room, style);
    const std::int32_t cols = cols_;  // kept in a register: the cell stores could alias it
    std::int32_t col = start;
    std::int32_t last_col = start;
    for (;;) {
      store_cell(out + col, unit.cp, pen);
      if (w == 2) store_cell(out + col + 1, kWideTail, pen);
      last_col = col;
      col += static_cast<std::int32_t>(w);
      done += unit.length;
      // Double-width text in bulk (CJK, kana, Hangul), four characters at a
      // time where the processor can; then two three-byte characters at a
      // time while they come in pairs that fit.
      if (const auto fit = static_cast<std::size_t>((cols - col) / 2) & ~std::size_t{3}; fit > 0) {
        const std::size_t wrote =
            write_wide_text(bytes + done, n - done, out + col, fit, style, widths.uniform_width.data());
        if (wrote > 0) {
          last_col = col + 2 * static_cast<std::int32_t>(wrote) - 2;
          col += 2 * static_cast<std::int32_t>(wrote);
          done += 3 * wrote;
          unit = {three_byte_code_point(bytes + done - 3, 3), 3};
        }
      }
      while (n - done >= 8 && col + 4 <= cols) {
        const ThreeBytePair pair = three_byte_pair(bytes + done);
        if (pair.first == 0) break;
        const std::uint32_t w0 = widths.width(pair.first);
        const std::uint32_t w1 = widths.width(pair.second);
        if (w0 - 1 > 1 || w1 - 1 > 1) break;  // a width of 0 or 3 is the single loop's
        store_cell(out + col, pair.first, pen);
        if (w0 == 2) store_cell(out + col + 1, kWideTail, pen);
        col += static_cast<std::int32_t>(w0);
        store_cell(out + col, pair.second, pen);
        if (w1 == 2) store_cell(out + col + 1, kWideTail, pen);
        last_col = col;
        col += static_cast<std::int32_t>(w1);
        done += 6;
        unit = {pair.second, 3};
      }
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
  if (cell.has_cluster() || (cell.ch() != 0 && cell.ch() != 0x20)) return;
  write_row(cur.cursor_row)[static_cast<std::size_t>(col)].set_ch(kNoBreakSpace);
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
