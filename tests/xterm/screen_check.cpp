/*
 * Compares the emulator's JSON answer for one case with a Screen of ours. compare_with_oracle
 * first checks the cursor, its visibility, the active buffer, the scroll region and the modes,
 * then each cell's text, width, colours and attributes. color_text, attrs_of and mouse_name turn
 * our values into the oracle's forms. A Report keeps the first kMaxReported differences and counts
 * the rest, so an empty result means agreement.
 */
#include "tests/xterm/screen_check.hpp"

#include <algorithm>

#include "vt/src/screen/diff/compare.hpp"
#include "vt/src/screen/diff/writers.hpp"
#include "vt/src/screen/parser/utf8_stream.hpp"
#include "vt/src/screen/screen.hpp"
#include "vt/src/unicode/width.hpp"

namespace quenlar::xterm {

namespace {

// Differences reported before the comparison stops.
constexpr int kMaxReported = 6;

// The oracle's colour form: [mode, value] with 0 default, 1 palette, 2 RGB.
std::string color_text(CellColor c) {
  // Negative colours are the default. Direct 0x102030 gives "[2,1056816]", and palette 196 gives
  // "[1,196]".
  if (c < 0) return "[0,0]";
  if (is_direct_color(c)) return "[2," + std::to_string(c & 0xFFFFFF) + "]";
  return "[1," + std::to_string(c) + "]";
}

std::string json_color_text(const Json& j) {
  // Only the first two items are used, so both sides compare as text in the same [mode,value]
  // form.
  return "[" + std::to_string(j[0].as_int()) + "," + std::to_string(j[1].as_int()) + "]";
}

int attrs_of(const Style& c) {
  const auto on = [&c](CellFlags f) { return (c.flags & f) != 0; };
  // Bold 1, italic 2, faint 4, any underline style 8, blink 16, inverse 32, hidden 64, strike 128:
  // bold, italic and a curly underline give 11.
  return (on(CellFlag::Bold) ? 1 : 0) | (on(CellFlag::Italic) ? 2 : 0) | (on(CellFlag::Faint) ? 4 : 0) |
         (c.ul_style != UnderlineStyle::None ? 8 : 0) | (on(CellFlag::Blink) ? 16 : 0) |
         (on(CellFlag::Inverse) ? 32 : 0) | (on(CellFlag::Hidden) ? 64 : 0) | (on(CellFlag::Strike) ? 128 : 0);
}

// Any other value, 0 included, counts as no mouse tracking.
const char* mouse_name(std::uint32_t mode) {
  switch (mode) {
    case 1000: return "vt200";
    case 1002: return "drag";
    case 1003: return "any";
    default: return "none";
  }
}

struct Report {
  std::string text;
  int count = 0;
  void add(const std::string& what) {
    // Every difference is counted, but only the first kMaxReported are written out.
    if (++count <= kMaxReported) text += what + "\n";
  }
};

}  // namespace

std::string compare_with_oracle(const Screen& want, const Json& got) {
  Report r;
  const auto expect = [&](bool ok, const std::string& what) {
    if (!ok) r.add(what);
  };
  // That emulator reports a cursor that waits after the last column (its
  // pending wrap, also with autowrap off) as standing at the column count;
  // it shows it in the last column.
  const std::int64_t got_col = std::min<std::int64_t>(got["cursor"][0].as_int(), want.cols() - 1);
  expect(got_col == want.cursor.cursor_col && got["cursor"][1].as_int() == want.cursor.cursor_row,
         "cursor at " + std::to_string(got_col) + "," + std::to_string(got["cursor"][1].as_int()) +
             " want " + std::to_string(want.cursor.cursor_col) + "," + std::to_string(want.cursor.cursor_row));
  expect(got["cursorHidden"].boolean == !want.cursor.cursor_visible, "cursor visibility");
  expect(got["buffer"].text == (want.modes.alt_screen ? "alternate" : "normal"), "active buffer " + got["buffer"].text);
  expect(got["scrollRegion"][0].as_int() == want.margins.scroll_top &&
             got["scrollRegion"][1].as_int() == want.margins.scroll_bottom,
         "scroll region");
  const Json& modes = got["modes"];
  expect(modes["wraparoundMode"].boolean == want.modes.autowrap, "autowrap");
  expect(modes["applicationCursorKeysMode"].boolean == want.modes.cursor_keys_app, "cursor keys");
  expect(modes["bracketedPasteMode"].boolean == want.modes.bracketed_paste, "bracketed paste");
  expect(modes["sendFocusMode"].boolean == want.modes.focus_events, "focus events");
  expect(modes["mouseTrackingMode"].text == mouse_name(want.modes.mouse_mode), "mouse " + modes["mouseTrackingMode"].text);
  // The oracle's origin mode is expected off in every case; no field of ours is compared with it.
  expect(!modes["originMode"].boolean, "origin mode");

  const Json& rows = got["rows"];
  // A row count mismatch is reported, and the cells of the rows both sides have are still
  // compared.
  expect(rows.items.size() == static_cast<std::size_t>(want.rows()), "row count");
  for (std::int32_t y = 0; y < want.rows() && y < static_cast<std::int32_t>(rows.items.size()); ++y) {
    const Json& cells = rows[static_cast<std::size_t>(y)]["cells"];
    const Row& row = want.row(y);
    for (std::int32_t x = 0; x < want.cols() && x < static_cast<std::int32_t>(cells.items.size()); ++x) {
      const Json& g = cells[static_cast<std::size_t>(x)];
      const Cell& c = row[static_cast<std::size_t>(x)];
      const std::string at = "row " + std::to_string(y) + " col " + std::to_string(x) + ": ";
      // Only the width of a right half is checked; its text and style are skipped.
      if (c.is_wide_tail()) {
        expect(g["w"].as_int() == 0, at + "right half of a wide character");
        continue;
      }
      const std::uint32_t base = want.base_char(c);
      const Style st = want.style_of(c);
      // A double-width base counts as wide only with its tail next to it; in the last column or
      // without a tail it is a lone half.
      const bool wide =
          char_width(base) == 2 && x + 1 < want.cols() && row[static_cast<std::size_t>(x + 1)].is_wide_tail();
      // A double-width character without its right half is shown as a space.
      const bool lone_half = char_width(base) == 2 && !wide;
      std::string text;
      // An empty cell (base 0) and a lone half both become a space, and the lone half drops its
      // marks.
      push_utf8(text, base == 0 || lone_half ? 0x20 : base);
      if (!lone_half) {
        for (const std::uint32_t cp : want.cluster_marks(c)) push_utf8(text, cp);
      }
      // The oracle gives an empty cell as empty text; this turns it into the space we write.
      const std::string got_text = g["ch"].text.empty() ? " " : g["ch"].text;
      expect(got_text == text, at + "text '" + got_text + "' want '" + text + "'");
      expect(g["w"].as_int() == (wide ? 2 : 1), at + "width");
      expect(json_color_text(g["fg"]) == color_text(st.fg),
             at + "fg " + json_color_text(g["fg"]) + " want " + color_text(st.fg));
      expect(json_color_text(g["bg"]) == color_text(st.bg),
             at + "bg " + json_color_text(g["bg"]) + " want " + color_text(st.bg));
      // That emulator reports every hyperlinked cell as underlined.
      const std::int64_t got_attrs = g["attrs"].as_int() & (st.link != 0 ? ~std::int64_t{8} : ~std::int64_t{0});
      const int want_attrs = attrs_of(st) & (st.link != 0 ? ~8 : ~0);
      expect(got_attrs == want_attrs,
             at + "attrs " + std::to_string(got_attrs) + " want " + std::to_string(want_attrs));
    }
  }
  // With 9 differences, 6 are listed and "... 3 more" is added.
  if (r.count > kMaxReported) r.text += "... " + std::to_string(r.count - kMaxReported) + " more\n";
  return r.text;
}

}  // namespace quenlar::xterm
