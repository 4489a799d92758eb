// Control sequences: classification by private marker, prefix and
// intermediate, then the function of the final byte.

#include <algorithm>

#include "vt/src/screen/parser/params.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {

namespace {

// Kitty keyboard flags are five bits; higher bits of the parameter are dropped before storing.
constexpr std::uint32_t kKittyKeyboardFlagMask = 0x1F;

// The first intermediate byte (0x20-0x2F) of the sequence, 0 when none.
char first_intermediate(std::string_view buffer) {
  // The whole buffer is scanned, so an intermediate that follows the parameters, such as the '$'
  // in "?25$", is found; the prefixes '<' to '?' lie outside this range.
  for (const char ch : buffer)
    if (ch >= 0x20 && ch <= 0x2F) return ch;
  return 0;
}

bool contains(std::string_view buffer, char ch) { return buffer.find(ch) != std::string_view::npos; }

}  // namespace

// A count of zero would read one past the end, but csi_dispatch always passes at least 1; for
// example, stack {1,3,7} with n = 2 sets the flags to 3 and leaves {1}.
void Screen::pop_kitty_keyboard_flags(std::uint32_t n) {
  std::vector<std::uint8_t>& stack = modes.kitty_keyboard_stack;
  // Popping past the bottom yields 0 however often it repeats.
  if (n > stack.size()) {
    stack.clear();
    modes.kitty_keyboard_flags = 0;
    return;
  }
  const std::size_t keep = stack.size() - n;
  modes.kitty_keyboard_flags = stack[keep];
  stack.resize(keep);
}

void Screen::set_kitty_keyboard_flags(std::uint32_t flags, std::uint32_t mode) {
  // Mode 2 ORs the masked flags in, mode 3 clears them, and any other mode, including 0 when the
  // second parameter is absent, replaces them; for example, flags 5 with mode 3 clears bits 0 and
  // 2.
  const auto f = static_cast<std::uint8_t>(flags & kKittyKeyboardFlagMask);
  if (mode == 2) {
    modes.kitty_keyboard_flags = static_cast<std::uint8_t>(modes.kitty_keyboard_flags | f);
  } else if (mode == 3) {
    modes.kitty_keyboard_flags = static_cast<std::uint8_t>(modes.kitty_keyboard_flags & ~f);
  } else {
    modes.kitty_keyboard_flags = f;
  }
}

void Screen::csi_dispatch(std::uint8_t final_byte) {
  // The collected bytes come from parser.csi_buffer, and parser.csi_params is reused as scratch;
  // sequences that fail the prefix or intermediate checks are dropped without effect.
  const std::string_view buffer = parser.csi_buffer;
  const char first = buffer.empty() ? '\0' : buffer.front();
  std::vector<std::uint32_t>& params = parser.csi_params;

  // The private branch: the final alone decides.
  if (first == '?') {
    parse_params(buffer, params);
    // parse_params always leaves at least one value, so params[0] exists and reads 0 for a bare
    // "?".
    const std::uint32_t p0 = params[0];
    switch (final_byte) {
      case 'h':
        set_private_modes(true);
        return;
      case 'l':
        set_private_modes(false);
        return;
      case 'J':
        erase_in_display(p0);
        return;
      case 'K':
        erase_in_line(p0);
        return;
      case 'm':
        // Only the exact query "?4m" reports; a second parameter suppresses it.
        if (params.size() == 1 && p0 == 4) report_modify_other_keys();
        return;
      case 'n':
        if (p0 == 6) report_cursor_position(true);
        if (p0 == 996) report_color_scheme();
        return;
      case 'p':
        if (contains(buffer, '$')) report_private_mode(p0);
        return;
      case 'u':
        report_kitty_keyboard_flags();
        return;
      default:
        return;
    }
  }

  // A '?' has been handled above, so the prefix here is '<', '=', '>' or none.
  const char prefix = (first == '<' || first == '=' || first == '>') ? first : '\0';
  const char intermediate = first_intermediate(buffer);
  if (intermediate != 0) {
    // A sequence that carries both a prefix and an intermediate is dropped.
    if (prefix != 0) return;
    const bool allowed = (final_byte == 'p' && (intermediate == '$' || intermediate == '!')) ||
                         (final_byte == 'q' && intermediate == ' ');
    if (!allowed) return;
  } else if (prefix != 0) {
    // For example, ">c" and "=c" pass while "<c" does not; every prefix passes with 'u', because
    // the prefix selects the kitty keyboard operation below.
    const bool allowed = (final_byte == 'c' && prefix != '<') || (final_byte == 'm' && prefix == '>') ||
                         (final_byte == 'q' && prefix == '>') || final_byte == 'u';
    if (!allowed) return;
  }

  // SGR, the most frequent by far, splits its parameters itself.
  if (final_byte == 'm' && prefix == '\0') {
    // SGR returns before parse_params, so csi_params is not refilled for it.
    select_graphic_rendition();
    return;
  }

  parse_params(buffer, params);
  const std::uint32_t p0 = params[0];
  const std::uint32_t p1 = params.size() > 1 ? params[1] : 0;
  // Counts of the repeating functions; at most kParamMax, so this fits.
  const auto n = static_cast<std::int32_t>(p0 == 0 ? 1 : p0);
  CursorState& cur = cursor;

  switch (final_byte) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'F':
    case 'G':
    case 'H':
    case '`':
    case 'a':
    case 'd':
    case 'e':
    case 'f':
    case 'r':
    case 'u':
      // These finals move the cursor or reset the margins, so a wrap pending at the last column is
      // cancelled first.
      cur.pending_wrap = false;
      break;
    default:
      break;
  }

  auto cursor_up = [&] {
    // A cursor above the top margin can rise to row 0; otherwise it stops at scroll_top. For
    // example, top 5, row 7 and n 10 give row 5.
    const std::int32_t floor = cur.cursor_row >= margins.scroll_top ? margins.scroll_top : 0;
    cur.cursor_row = std::max(cur.cursor_row - n, floor);
  };
  auto cursor_down = [&] {
    // Symmetric to cursor_up: a cursor below the bottom margin can go to the last row, otherwise
    // it stops at scroll_bottom.
    const std::int32_t limit = cur.cursor_row <= margins.scroll_bottom ? margins.scroll_bottom : rows_ - 1;
    cur.cursor_row = std::min(cur.cursor_row + n, limit);
  };
  auto row_from_param = [&](std::uint32_t value) {
    // Parameters are 1-based, with 0 read as 1; in origin mode rows count from scroll_top and are
    // clamped to scroll_bottom, so top 4, bottom 10 and value 3 give row 6.
    const std::int32_t r = static_cast<std::int32_t>(std::max<std::uint32_t>(value, 1)) - 1;
    return modes.origin_mode ? std::min(r + margins.scroll_top, margins.scroll_bottom) : std::min(r, rows_ - 1);
  };
  auto col_from_param = [&](std::uint32_t value) {
    // Both 0 and 1 give column 0; parameters never exceed kParamMax, so the signed cast cannot
    // overflow.
    return std::min(std::max(static_cast<std::int32_t>(value) - 1, 0), cols_ - 1);
  };

  switch (final_byte) {
    case '@':  // ICH
      insert_blank_chars(n);
      return;
    case 'A':  // CUU
      cursor_up();
      return;
    case 'B':  // CUD
    case 'e':  // VPR
      cursor_down();
      return;
    case 'C':  // CUF
    case 'a':  // HPR
      cur.cursor_col = std::min(cur.cursor_col + n, cols_ - 1);
      return;
    case 'D':  // CUB
      cur.cursor_col = std::max(cur.cursor_col - n, 0);
      return;
    case 'E':  // CNL
      cur.cursor_col = 0;
      cursor_down();
      return;
    case 'F':  // CPL
      cur.cursor_col = 0;
      cursor_up();
      return;
    case 'G':  // CHA
    case '`':  // HPA
      cur.cursor_col = col_from_param(p0);
      return;
    case 'H':  // CUP
    case 'f':  // HVP
      cur.cursor_row = row_from_param(p0);
      cur.cursor_col = col_from_param(p1);
      return;
    case 'I':  // CHT
      cur.cursor_col = next_tab_stop(n, cur.cursor_col);
      return;
    case 'J':  // ED
      erase_in_display(p0);
      return;
    case 'K':  // EL
      erase_in_line(p0);
      return;
    case 'L':  // IL
      insert_lines(n);
      return;
    case 'M':  // DL
      delete_lines(n);
      return;
    case 'P':  // DCH
      delete_chars(n);
      return;
    case 'S':  // SU
      if (horizontal_margins_in_force()) {
        // With left and right margins in force, only the rectangle inside the margins scrolls; the
        // count is capped at rows_.
        scroll_rect(margins.scroll_top, margins.scroll_bottom, true, std::min(n, rows_));
        return;
      }
      // More than rows_ single-line scrolls would only repeat an empty screen, so the count is
      // capped.
      for (std::int32_t i = std::min(n, rows_); i > 0; --i) scroll_up_one();
      return;
    case 'T':  // SD
      if (horizontal_margins_in_force()) {
        scroll_rect(margins.scroll_top, margins.scroll_bottom, false, std::min(n, rows_));
        return;
      }
      for (std::int32_t i = std::min(n, rows_); i > 0; --i) scroll_down_one();
      return;
    case 'X':  // ECH
      erase_chars(n);
      return;
    case 'Z': {  // CBT
      // A backward tab is a cursor movement: a pending wrap ends with it.
      cur.pending_wrap = false;
      std::int32_t col = cur.cursor_col;
      // Each step moves to the previous set stop, or to column 0 when no stop lies between; stops
      // beyond the table count as unset. For example, stops at 8 and 16 with the cursor at 20 and
      // n = 2 end at column 8.
      for (std::int32_t i = 0; i < n && col > 0; ++i) {
        std::int32_t next = col - 1;
        while (next >= 1 && !(static_cast<std::size_t>(next) < margins.tab_stops.size() &&
                              margins.tab_stops[static_cast<std::size_t>(next)]))
          --next;
        col = std::max(next, 0);
      }
      cur.cursor_col = col;
      return;
    }
    case 'b': {  // REP
      const std::uint32_t ch = cur.last_char;
      // Repeats cur.last_char, at most cols_ times.
      for (std::int32_t i = std::min(n, cols_); i > 0; --i) print(ch);
      return;
    }
    case 'c':  // DA
      if (prefix == '=') {
        report_tertiary_device_attributes();
      } else if (prefix == '>') {
        report_secondary_device_attributes();
      } else {
        report_primary_device_attributes();
      }
      return;
    case 'd':  // VPA
      cur.cursor_row = row_from_param(p0);
      return;
    case 'g':  // TBC
      // TBC 3 clears every stop; any other value clears only the stop at the cursor column, and
      // only if that column lies within the table.
      if (p0 == 3) {
        std::fill(margins.tab_stops.begin(), margins.tab_stops.end(), false);
      } else if (cur.cursor_col >= 0 && static_cast<std::size_t>(cur.cursor_col) < margins.tab_stops.size()) {
        margins.tab_stops[static_cast<std::size_t>(cur.cursor_col)] = false;
      }
      return;
    case 'h':  // SM
    case 'l':  // RM
      // Only mode 4 (insert) is handled, and it may appear anywhere in the list, as in "2;4h".
      if (std::find(params.begin(), params.end(), 4u) != params.end()) modes.insert_mode = final_byte == 'h';
      return;
    case 'm':
      set_modify_other_keys();  // XTMODKEYS (SGR went above)
      return;
    case 'n':  // DSR
      if (p0 == 5) report_status();
      if (p0 == 6) report_cursor_position(false);
      return;
    case 'p':
      if (contains(buffer, '!')) {
        soft_reset();  // DECSTR
      } else if (contains(buffer, '$')) {
        report_ansi_mode(p0);  // DECRQM
      }
      return;
    case 'q':
      if (prefix == '>') {
        report_version();  // XTVERSION
      } else if (contains(buffer, ' ')) {  // DECSCUSR
        if (p0 <= 6) cur.cursor_style = static_cast<std::uint8_t>(p0);
        // Values 0 to 2 give a block, 3 and 4 an underline and anything higher a bar; only values
        // up to 6 are recorded as the style.
        cur.cursor_shape = p0 <= 2 ? CursorShape::Block : p0 <= 4 ? CursorShape::Underline : CursorShape::Bar;
      }
      return;
    case 'r': {  // DECSTBM
      const std::int32_t top = std::max(static_cast<std::int32_t>(p0) - 1, 0);
      // A bottom of zero or an absent bottom means the last row; a top not above the bottom, as in
      // "5;5r" or "10;3r", resets the margins to the full screen, and the cursor is homed either
      // way.
      const std::int32_t bottom = std::min((p1 == 0 ? rows_ : static_cast<std::int32_t>(p1)) - 1, rows_ - 1);
      if (top >= bottom) {
        margins.scroll_top = 0;
        margins.scroll_bottom = rows_ - 1;
      } else {
        margins.scroll_top = top;
        margins.scroll_bottom = bottom;
      }
      cursor_home();
      return;
    }
    case 's':
      if (modes.lr_margin_mode) {  // DECSLRM
        const std::int32_t left = std::max(static_cast<std::int32_t>(p0) - 1, 0);
        const std::int32_t right = std::min((p1 == 0 ? cols_ : static_cast<std::int32_t>(p1)) - 1, cols_ - 1);
        // An invalid pair leaves the margins unchanged, but the cursor is still homed.
        if (left < right) {
          margins.left_margin = left;
          margins.right_margin = right;
        }
        cursor_home();
      } else {
        // Outside left/right margin mode, CSI s saves the cursor instead.
        save_cursor(cursor_slot());  // SCOSC
      }
      return;
    case 't':  // window reports
      if (p0 == 18 || p0 == 19) report_window(p0);
      return;
    case 'u':
      if (prefix == '<') {
        // n reads a zero count as 1, so each pop removes at least one entry.
        pop_kitty_keyboard_flags(static_cast<std::uint32_t>(n));
      } else if (prefix == '=') {
        // p1 is the mode; it is 0 when absent, which means replace.
        set_kitty_keyboard_flags(p0, p1);
      } else if (prefix == '>') {
        push_kitty_keyboard_flags(p0);
      } else {  // SCORC: the position only, as saved (kept inside the grid)
        const SavedCursor& saved = cur.saved_cursors[cursor_slot()];
        // The saved position is clamped to the current grid, so one saved before a resize still
        // lands inside it.
        cur.cursor_col = std::clamp(saved.col, 0, cols_ - 1);
        cur.cursor_row = std::clamp(saved.row, 0, rows_ - 1);
      }
      return;
    default:
      return;
  }
}

}  // namespace quenlar
