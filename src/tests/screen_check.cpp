#include "src/tests/screen_check.hpp"

#include <concepts>
#include <string_view>

#include "vt/src/screen/diff/compare.hpp"
#include "vt/src/screen/screen.hpp"
#include "vt/src/unicode/width.hpp"

namespace quenlar::sessiontest {

namespace {

// Differences listed before the comparison stops.
constexpr int kMaxReported = 6;

struct Report {
  std::string text;
  int count = 0;
  void check(bool ok, std::string_view what) {
    if (!ok && ++count <= kMaxReported) (text += what) += "\n";
  }
  // For checks made per cell: the message is built only for a difference.
  template <std::invocable What>
  void check(bool ok, What&& what) {
    if (!ok && ++count <= kMaxReported) (text += what()) += "\n";
  }
};

std::string cell_text(const Screen& s, const Cell& c) {
  const Style st = s.style_of(c);
  std::string t = "U+" + std::to_string(s.base_char(c)) + " fg " + std::to_string(st.fg) + " bg " +
                  std::to_string(st.bg) + " fl " + std::to_string(st.flags) + "/" + std::to_string(c.layout_flags()) +
                  " ul " + std::to_string(static_cast<int>(st.ul_style)) + "/" + std::to_string(st.ul_color);
  const auto link = diff::link_text(s, st.link);
  if (!link.uri.empty()) t += " link " + std::string(link.id) + ";" + std::string(link.uri);
  if (c.has_cluster()) t += " +" + std::to_string(s.cluster_marks(c).size()) + " marks";
  return t;
}

// Cell x of the row as a terminal can show it at its place. A double-width
// character without its right half cannot be shown, nor can a wider one
// where fewer columns are left in the row (a terminal wraps it to the next
// line): the stream writes a space in its place, with its attributes. Both
// sides are taken so, which also lets two hosts be compared.
Cell as_shown(const Screen& s, const Row& row, std::int32_t x) {
  const auto at = static_cast<std::size_t>(x);
  Cell c = row[at];
  const std::size_t width = char_width(s.base_char(c));
  const bool shown = width == 2 ? at + 1 < row.size() && row[at + 1].is_wide_tail() : at + width <= row.size();
  if (!c.is_wide_tail() && !shown) c.set_ch(' ');
  return c;
}

}  // namespace

std::string compare_client(const Screen& client, const Screen& host) {
  Report r;
  r.check(client.cols() == host.cols() && client.rows() == host.rows(), "size");
  if (r.count > 0) return r.text;
  for (std::int32_t y = 0; y < host.rows(); ++y) {
    const Row& a = client.row(y);
    const Row& b = host.row(y);
    for (std::int32_t x = 0; x < host.cols(); ++x) {
      const Cell ca = as_shown(client, a, x);
      const Cell cb = as_shown(host, b, x);
      r.check(diff::cell_eq(client, ca, host, cb), [&] {
        return "row " + std::to_string(y) + " col " + std::to_string(x) + ": " + cell_text(client, ca) + " want " +
               cell_text(host, cb);
      });
    }
    // The stream carries a soft wrap only where the client's own autowrap
    // can make it: autowrap on, not at the region's bottom, not the last row.
    const bool carried = host.modes.autowrap && y != host.margins.scroll_bottom && y + 1 < host.rows();
    if (carried) {
      r.check(a.back().has(CellFlag::Wrapped) == b.back().has(CellFlag::Wrapped), [&] {
        return "row " + std::to_string(y) + " soft wrap " + (b.back().has(CellFlag::Wrapped) ? "missing" : "extra");
      });
    }
  }
  const auto& cc = client.cursor;
  const auto& hc = host.cursor;
  r.check(cc.cursor_row == hc.cursor_row && cc.cursor_col == hc.cursor_col, [&] {
    return "cursor " + std::to_string(cc.cursor_row) + "," + std::to_string(cc.cursor_col) + " want " +
           std::to_string(hc.cursor_row) + "," + std::to_string(hc.cursor_col);
  });
  r.check(cc.cursor_visible == hc.cursor_visible, "cursor visibility");
  // A patch writes an unset cursor style as 0, the terminal's own style, and
  // a style query answers 0 for both: they are the same cursor.
  r.check(cc.cursor_style.value_or(0) == hc.cursor_style.value_or(0), "cursor style");
  r.check(cc.pen_fg == hc.pen_fg && cc.pen_bg == hc.pen_bg && cc.pen_ul_color == hc.pen_ul_color &&
              cc.pen_ul_style == hc.pen_ul_style &&
              (cc.pen_flags & ~(CellFlag::WidePad | CellFlag::Wrapped)) ==
                  (hc.pen_flags & ~(CellFlag::WidePad | CellFlag::Wrapped)),
          "pen");
  r.check(diff::link_text(client, cc.pen_link) == diff::link_text(host, hc.pen_link), "pen link");
  const Modes& cm = client.modes;
  const Modes& hm = host.modes;
  r.check(cm.alt_screen == hm.alt_screen, "active screen");
  r.check(cm.autowrap == hm.autowrap, "autowrap");
  r.check(cm.cursor_keys_app == hm.cursor_keys_app, "cursor keys");
  r.check(cm.bracketed_paste == hm.bracketed_paste, "bracketed paste");
  r.check(cm.focus_events == hm.focus_events, "focus events");
  r.check(cm.mouse_mode == hm.mouse_mode, "mouse mode");
  r.check(cm.sgr_mouse == hm.sgr_mouse, "sgr mouse");
  r.check(cm.kitty_keyboard_flags == hm.kitty_keyboard_flags, "kitty keyboard flags");
  r.check(cm.modify_other_keys == hm.modify_other_keys, "modifyOtherKeys");
  r.check(client.margins.scroll_top == host.margins.scroll_top &&
              client.margins.scroll_bottom == host.margins.scroll_bottom,
          [&] {
            return "scroll region " + std::to_string(client.margins.scroll_top) + ".." +
                   std::to_string(client.margins.scroll_bottom);
          });
  if (r.count > kMaxReported) r.text += "... " + std::to_string(r.count - kMaxReported) + " more\n";
  return r.text;
}

std::string compare_history(const Screen& client, const Screen& host, std::size_t count) {
  Report r;
  const auto& a = client.content.history;
  const auto& b = host.content.history;
  r.check(a.size() >= count && b.size() >= count, [&] { return "history shorter than " + std::to_string(count); });
  if (r.count > 0) return r.text;
  for (std::size_t i = 0; i < count; ++i) {
    const Row ra = a.row(a.size() - count + i);
    const Row rb = b.row(b.size() - count + i);
    r.check(ra.size() == rb.size(), "history row length");
    for (std::size_t x = 0; x < ra.size() && x < rb.size(); ++x) {
      // The newest history row loses its wrap when the emulator learns that
      // nothing continues it, and a padding blank it ended with becomes a
      // plain one; the client's scrollback keeps the row as it scrolled,
      // pad and all (with the pen's colours and link).
      const bool unwrapped_pad =
          x + 1 == rb.size() && diff::is_default_blank(rb[x]) && ra[x].ch() == ' ' && ra[x].cluster() == 0;
      if (unwrapped_pad) continue;
      const Cell ca = as_shown(client, ra, static_cast<std::int32_t>(x));
      const Cell cb = as_shown(host, rb, static_cast<std::int32_t>(x));
      r.check(diff::cell_eq(client, ca, host, cb), [&] {
        return "history row -" + std::to_string(count - i) + " col " + std::to_string(x) + ": " +
               cell_text(client, ca) + " want " + cell_text(host, cb);
      });
    }
  }
  if (r.count > kMaxReported) r.text += "... " + std::to_string(r.count - kMaxReported) + " more\n";
  return r.text;
}

}  // namespace quenlar::sessiontest
