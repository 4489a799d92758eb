/*
 * Builds random Screens cell by cell and random changes between them. Every choice comes from the
 * seeded mt19937 through below and chance, so one seed reproduces the same screens. initial fills
 * some rows and places the cursor. mutate copies a screen, applies one to four changes, pushes
 * scrolled-off rows into the MemoryStore, then copies the screen's tables and styles into the
 * store. fill and random_row intern styles and register links and clusters on the Screen;
 * repair_pairs then blanks any wide half whose partner is missing.
 */
#include "tests/xterm/random_screens.hpp"

#include <algorithm>

namespace quenlar::xterm {

CellColor ScreenGen::random_color() {
  // Six outcomes: cases 0 to 3 each take one sixth, and 4 and 5 both fall to the default colour.
  // Case 2 gives 16 to 255.
  switch (below(6)) {
    case 0: return static_cast<CellColor>(below(8));
    case 1: return static_cast<CellColor>(8 + below(8));
    case 2: return static_cast<CellColor>(16 + below(240));
    case 3: return direct_color(below(256), below(256), below(256));
    default: return kDefaultColor;
  }
}

Style ScreenGen::random_style(Screen& s) {
  Style c;
  // 60% of styles stay the default style.
  if (chance(60)) return c;
  c.fg = random_color();
  c.bg = chance(40) ? random_color() : kDefaultColor;
  static constexpr CellFlags kFlags[] = {CellFlag::Bold,    CellFlag::Italic, CellFlag::Faint, CellFlag::Strike,
                                         CellFlag::Inverse, CellFlag::Blink,  CellFlag::Hidden};
  for (const CellFlags f : kFlags) {
    if (chance(15)) c.flags = static_cast<CellFlags>(c.flags | f);
  }
  // 1 + below(5) gives styles 1 to 5, never None.
  if (chance(20)) c.ul_style = static_cast<UnderlineStyle>(1 + below(5));
  if (chance(10)) c.ul_color = random_color();
  if (chance(15)) {
    // Half the links have no id, the rest one of k0 to k2, over four URIs, so equal links recur
    // often.
    c.link = difftest::add_link(s, chance(50) ? "" : "k" + std::to_string(below(3)),
                                "https://h/" + std::to_string(below(4)));
  }
  return c;
}

void ScreenGen::fill(Screen& s, Row& row, std::int32_t from) {
  const auto cols = static_cast<std::int32_t>(row.size());
  std::int32_t c = from;
  // With 70% chance the run ends between from and cols inclusive: cols 10, from 4 gives below(7),
  // so end is 4 to 10, and end 4 writes nothing.
  const std::int32_t end = chance(30) ? cols : from + static_cast<std::int32_t>(below(static_cast<std::uint32_t>(cols - from + 1)));
  StyleId style = s.styles().intern(random_style(s));
  while (c < end) {
    if (chance(10)) style = s.styles().intern(random_style(s));
    const std::uint32_t kind = below(10);
    Cell cell(' ', style);
    // In the last column a wide pair does not fit, so kind 0 falls through to the final branch and
    // writes a printable ASCII character.
    if (kind == 0 && c + 1 < cols) {
      // 0x4E00 + below(0x5000) stays within 0x4E00 to 0x9DFF, inside the range repair_pairs takes
      // for wide heads.
      cell.set_ch(0x4E00 + below(0x5000));
      row[static_cast<std::size_t>(c)] = cell;
      cell.set_ch(kWideTail);
      row[static_cast<std::size_t>(c + 1)] = cell;
      c += 2;
      continue;
    }
    if (kind == 1) {
      const std::uint32_t base = 'a' + below(26);
      cell.set_cluster(difftest::add_cluster(s, base, {0x300 + below(0x70)}));
    } else if (kind == 2) {
      cell.set_ch(' ');
    } else {
      cell.set_ch(0x21 + below(0x5E));
    }
    row[static_cast<std::size_t>(c)] = cell;
    ++c;
  }
  // The run may split an existing pair: a narrow cell over a head leaves its tail behind, and a
  // tail left just past `end` loses the head it belonged to.
  repair_pairs(row);
}

Row ScreenGen::random_row(Screen& s) {
  Row row = blank_row(s.cols());
  if (chance(75)) fill(s, row, 0);
  if (chance(20)) {
    // The wrap flag is set even on a row left blank.
    row.back().set(CellFlag::Wrapped);
  }
  return row;
}

void ScreenGen::repair_pairs(Row& row) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    const bool tail = row[i].is_wide_tail();
    const bool head_before =
        i > 0 && !row[i - 1].is_wide_tail() && row[i - 1].ch() >= 0x4E00 && row[i - 1].ch() < 0xA000;
    if (tail && !head_before) row[i] = kBlankCell;
    const bool head = !tail && row[i].ch() >= 0x4E00 && row[i].ch() < 0xA000;
    // A head in the last column, or one not followed by a tail, becomes blank too.
    if (head && (i + 1 >= row.size() || !row[i + 1].is_wide_tail())) row[i] = kBlankCell;
  }
}

Screen ScreenGen::initial(std::int32_t cols, std::int32_t rows) {
  Screen s(cols, rows);
  for (std::int32_t r = 0; r < rows; ++r) {
    if (chance(60)) s.write_row(r) = random_row(s);
  }
  s.cursor.cursor_row = static_cast<std::int32_t>(below(static_cast<std::uint32_t>(rows)));
  s.cursor.cursor_col = static_cast<std::int32_t>(below(static_cast<std::uint32_t>(cols)));
  return s;
}

Screen ScreenGen::mutate(const Screen& prev, difftest::MemoryStore& store) {
  Screen s = prev;
  const std::int32_t cols = s.cols();
  const std::int32_t rows = s.rows();
  const auto random_row_index = [&] { return static_cast<std::int32_t>(below(static_cast<std::uint32_t>(rows))); };
  // One to four changes; below(12) selects the change, and 11 falls to the default, which toggles
  // cursor visibility.
  const std::uint32_t changes = 1 + below(4);
  for (std::uint32_t n = 0; n < changes; ++n) {
    switch (below(12)) {
      case 0:
      case 1: {  // a few cells
        Row& row = s.write_row(random_row_index());
        fill(s, row, static_cast<std::int32_t>(below(static_cast<std::uint32_t>(cols))));
        break;
      }
      case 2: s.write_row(random_row_index()) = random_row(s); break;
      case 3: s.write_row(random_row_index()) = blank_row(cols); break;
      case 4: {  // toggle a soft wrap
        Row& row = s.write_row(random_row_index());
        if (static_cast<const Row&>(row).back().has(CellFlag::Wrapped)) {
          row.back().clear(CellFlag::Wrapped);
        } else {
          row.back().set(CellFlag::Wrapped);
        }
        break;
      }
      case 5:
      case 6: {  // output scrolls off the top
        // Rows are moved into history only on the main screen with a full-height region; otherwise
        // this change does nothing.
        if (s.modes.alt_screen || s.margins.scroll_top != 0 || s.margins.scroll_bottom != rows - 1) break;
        // k runs from 1 to rows + 3: rows 5 allows 8, so rows added in this loop can scroll off in
        // turn.
        const auto k = static_cast<std::int32_t>(1 + below(static_cast<std::uint32_t>(rows + 3)));
        auto& grid = s.mutable_grid();
        for (std::int32_t i = 0; i < k; ++i) {
          store.push(grid.front());
          grid.erase(grid.begin());
          grid.push_back(chance(70) ? random_row(s) : blank_row(cols));
        }
        // history_lines counts every pushed row, so it keeps pace with the store.
        s.content.history_lines += static_cast<std::uint64_t>(k);
        break;
      }
      case 7: {  // modes
        s.modes.autowrap = chance(85);
        s.modes.cursor_keys_app = chance(30);
        s.modes.bracketed_paste = chance(50);
        s.modes.focus_events = chance(30);
        static constexpr std::uint32_t kMouse[] = {0, 0, 1000, 1002, 1003};
        s.modes.mouse_mode = kMouse[below(5)];
        s.modes.sgr_mouse = chance(50);
        s.cursor.cursor_style = chance(50) ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(below(7)))
                                           : std::nullopt;
        // Flags stay 0 70% of the time, else 0 to 31.
        s.modes.kitty_keyboard_flags = static_cast<std::uint8_t>(chance(70) ? 0 : below(32));
        s.modes.modify_other_keys =
            chance(70) ? std::nullopt : std::optional<std::uint8_t>(static_cast<std::uint8_t>(below(3)));
        break;
      }
      case 8: {  // scroll region
        if (chance(40) || rows < 3) {
          s.margins.scroll_top = 0;
          s.margins.scroll_bottom = rows - 1;
        } else {
          // top runs from 0 to rows - 3 and bottom from top + 1 to rows - 1: rows 5 and top 2
          // gives bottom 3 or 4, so the region always has at least two rows.
          const auto top = static_cast<std::int32_t>(below(static_cast<std::uint32_t>(rows - 2)));
          s.margins.scroll_top = top;
          s.margins.scroll_bottom =
              top + 1 + static_cast<std::int32_t>(below(static_cast<std::uint32_t>(rows - top - 1)));
        }
        break;
      }
      case 9: {  // pen
        const Style p = random_style(s);
        s.cursor.pen_fg = p.fg;
        s.cursor.pen_bg = p.bg;
        s.cursor.pen_ul_color = p.ul_color;
        s.cursor.pen_flags = p.flags;
        s.cursor.pen_ul_style = p.ul_style;
        s.cursor.pen_link = p.link;
        break;
      }
      case 10: {  // the alternate screen
        auto& grid = s.mutable_grid();
        if (!s.modes.alt_screen) {
          // Entering saves the main grid and the kitty flags and clears both; leaving restores
          // them from what entering stored, so the two branches must stay paired.
          s.content.saved_grid = grid;
          for (Row& r : grid) r = blank_row(cols);
          s.modes.saved_kitty_keyboard =
              std::pair<std::uint8_t, std::vector<std::uint8_t>>{s.modes.kitty_keyboard_flags, {}};
          s.modes.kitty_keyboard_flags = 0;
          s.modes.alt_screen = true;
        } else {
          grid = s.content.saved_grid;
          s.content.saved_grid.clear();
          s.modes.kitty_keyboard_flags = s.modes.saved_kitty_keyboard->first;
          s.modes.saved_kitty_keyboard.reset();
          s.modes.alt_screen = false;
        }
        break;
      }
      default: s.cursor.cursor_visible = chance(80); break;
    }
  }
  // The cursor is placed anew after every mutation, anywhere on the grid.
  s.cursor.cursor_row = static_cast<std::int32_t>(below(static_cast<std::uint32_t>(rows)));
  s.cursor.cursor_col = static_cast<std::int32_t>(below(static_cast<std::uint32_t>(cols)));
  // After all changes, the store gets the same tables and styles that the ids in the pushed rows
  // were interned in.
  store.mutable_tables().tables = s.tables;
  store.share_styles(s);
  return s;
}

}  // namespace quenlar::xterm
