/*
 * Runs the independent emulator and turns both sides into one text form for comparison.
 * replay_on_oracle writes the cases as JSON with every chunk base64-encoded, runs replay_lines.js
 * under Node once for all of them, and parses its line output into one OracleScreen per case, in
 * case order. view_of renders our Screen in the same form: a cursor line, a modes line, and one
 * grid per buffer with a cell string per column. first_difference then walks each pair field by
 * field, with comparable and same_cell loosening the cell fields that emulator reports its own
 * way.
 */
#include "tests/xterm/line_oracle.hpp"
#include "tests/xterm/oracle.hpp"

#include <unistd.h>

#include <cstdio>
#include <deque>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "vt/src/screen/diff/compare.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar::xtermtest {

namespace {

// A file that cannot be opened reads as empty, so a missing .out shows up as output that ends
// early.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string tail(const std::string& text) {
  // Enough of a failed command's output to see why.
  constexpr std::size_t kTail = 2000;
  return text.size() > kTail ? text.substr(text.size() - kTail) : text;
}

// Produces [{"cols":80,"rows":24,"scrollback":0,"chunks":["..."]},...]; base64 lets any byte,
// escapes and quotes included, sit in a JSON string unescaped.
std::string cases_json(const std::vector<OracleCase>& cases) {
  std::string out = "[";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"cols\":" + std::to_string(cases[i].cols) + ",\"rows\":" + std::to_string(cases[i].rows) +
           ",\"scrollback\":" + std::to_string(cases[i].scrollback) + ",\"chunks\":[";
    for (std::size_t k = 0; k < cases[i].chunks.size(); ++k) {
      if (k > 0) out += ',';
      out += '"' + xterm::padded_base64(cases[i].chunks[k]) + '"';
    }
    out += "]}";
  }
  out += ']';
  return out;
}

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(std::move(w));
  return words;
}

// An empty cell of width 1 reads as the space our Screen keeps there.
std::string normalised_cell(std::string cell) {
  // Only width-1 cells are rewritten: a wide tail, "-;0;", keeps its dash on both sides.
  if (cell.starts_with("-;1;")) cell.replace(0, 1, "20");
  return cell;
}

// "case" opens a screen, the cursor, modes, grid and row lines fill the newest one, and "end" must
// appear. A row before any grid, or any other line, is an error. A row line reads "row <joined>
// <cell>...".
std::expected<std::vector<OracleScreen>, std::string> parse_output(const std::string& text) {
  std::vector<OracleScreen> screens;
  std::istringstream in(text);
  bool ended = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("case ")) {
      screens.emplace_back();
    } else if (line == "end") {
      ended = true;
    } else if (screens.empty()) {
      return std::unexpected("oracle output starts with: " + line);
    } else if (line.starts_with("cursor ")) {
      screens.back().cursor = line.substr(7);
    } else if (line.starts_with("modes ")) {
      screens.back().modes = line.substr(6);
    } else if (line.starts_with("grid ")) {
      OracleGrid g;
      g.name = split_words(line)[1];
      screens.back().grids.push_back(std::move(g));
    } else if (line.starts_with("row ") && !screens.back().grids.empty()) {
      std::vector<std::string> words = split_words(line);
      OracleGrid& g = screens.back().grids.back();
      // Only "1" counts as joined. Ours also uses -1 for a row not compared, and first_difference
      // never checks theirs against that.
      g.joined.push_back(words[1] == "1" ? 1 : 0);
      std::vector<std::string> cells;
      for (std::size_t i = 2; i < words.size(); ++i) cells.push_back(normalised_cell(std::move(words[i])));
      g.cells.push_back(std::move(cells));
    } else {
      return std::unexpected("unexpected oracle line: " + line);
    }
  }
  if (!ended) return std::unexpected("oracle output ends early");
  return screens;
}

// A digits value of 0 means no padding: 0x20 gives "20", while with digits 2 the byte 0x07 gives
// "07".
void push_hex(std::string& out, std::uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*x", digits, v);
  out += buf;
}

// A negative value is the default colour, "d". A direct colour whose low 24 bits are 0xFF8000
// gives "rff8000". Anything else is a palette index, so 196 gives "p196".
std::string colour_text(CellColor c) {
  if (c < 0) return "d";
  std::string out;
  if (is_direct_color(c)) {
    out = "r";
    push_hex(out, static_cast<std::uint32_t>(c) & 0xFFFFFF, 6);
  } else {
    out = "p" + std::to_string(c);
  }
  return out;
}

// Fields in order: text, width, fg, bg, attrs, underline style, underline colour, link. Text is
// the base code point in hex (an empty cell as a space), plus ".hex" for each combining mark.
// attrs sums bits, so bold and inverse give 33. The link is its URI bytes as two hex digits each,
// or "-".
std::string cell_text(const Screen& s, RowView row, std::size_t x) {
  const Cell& c = row[x];
  const Style st = s.style_of(c);
  std::string out;
  int width = 1;
  if (c.is_wide_tail()) {
    out = "-";
    width = 0;
  } else {
    const std::uint32_t base = s.base_char(c);
    push_hex(out, base == 0 ? 0x20 : base, 0);
    for (const std::uint32_t cp : s.cluster_marks(c)) {
      out += '.';
      push_hex(out, cp, 0);
    }
    // A cell is width 2 when the next one is its wide tail; the tail itself reads "-" with width
    // 0.
    if (x + 1 < row.size() && row[x + 1].is_wide_tail()) width = 2;
  }
  const auto on = [&st](CellFlags f) { return (st.flags & f) != 0; };
  const int attrs = (on(CellFlag::Bold) ? 1 : 0) | (on(CellFlag::Italic) ? 2 : 0) | (on(CellFlag::Faint) ? 4 : 0) |
                    (st.ul_style != UnderlineStyle::None ? 8 : 0) | (on(CellFlag::Blink) ? 16 : 0) |
                    (on(CellFlag::Inverse) ? 32 : 0) | (on(CellFlag::Hidden) ? 64 : 0) |
                    (on(CellFlag::Strike) ? 128 : 0);
  out += ';' + std::to_string(width) + ';' + colour_text(st.fg) + ';' + colour_text(st.bg) + ';' +
         std::to_string(attrs) + ';' + std::to_string(static_cast<int>(st.ul_style)) + ';' +
         colour_text(st.ul_color) + ';';
  const std::string_view uri = diff::link_text(s, st.link).uri;
  if (uri.empty()) {
    out += '-';
  } else {
    for (const char ch : uri) push_hex(out, static_cast<unsigned char>(ch), 2);
  }
  return out;
}

// joined holds -1 for rows not compared; otherwise it is 1 when the last cell of the row above
// carries Wrapped. Row 0 is never compared, nor the row after no_wrap_row; a no_wrap_row of -1
// excludes no row.
template <typename Rows>
OracleGrid grid_view(const Screen& s, const char* name, const Rows& rows, bool wraps, std::int32_t no_wrap_row) {
  OracleGrid g;
  g.name = name;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // A wrap into a blank row is not compared: the diff clears such a row
    // with "\e[K" from column 0, which in that emulator also ends the row's
    // continuation (in ours the wrap belongs to the row above).
    const bool compared = wraps && r > 0 && static_cast<std::int32_t>(r) - 1 != no_wrap_row &&
                          diff::content_length(rows[r]) > 0;
    g.joined.push_back(!compared ? -1 : rows[r - 1].back().has(CellFlag::Wrapped) ? 1 : 0);
    std::vector<std::string> cells;
    for (std::size_t x = 0; x < rows[r].size(); ++x) cells.push_back(cell_text(s, rows[r], x));
    g.cells.push_back(std::move(cells));
  }
  return g;
}

const char* mouse_name(std::uint32_t mode) {
  switch (mode) {
    case 1000:
      return "VT200";
    case 1002:
      return "DRAG";
    case 1003:
      return "ANY";
    default:
      return "NONE";
  }
}

// The cell as compared. That emulator marks every hyperlink cell underlined
// (and an underlined one dashed, whatever style SGR gave), so on hyperlink
// cells the underline is left out; it keeps no underline colour on a cell
// without underline, so there the colour is left out.
std::string comparable(const std::string& cell) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t end; (end = cell.find(';', start)) != std::string::npos; start = end + 1) {
    fields.push_back(cell.substr(start, end - start));
  }
  fields.push_back(cell.substr(start));
  constexpr std::size_t kStyle = 5;
  constexpr std::size_t kAttrs = 4;
  constexpr std::size_t kColour = 6;
  constexpr std::size_t kLink = 7;
  if (fields.size() != kLink + 1) return cell;
  if (fields[kLink] != "-") {
    constexpr int kUnderlineBit = 8;
    fields[kAttrs] = std::to_string(std::atoi(fields[kAttrs].c_str()) & ~kUnderlineBit);
    fields[kStyle] = "-";
    fields[kColour] = "-";
  } else if (fields[kStyle] == "0") {
    fields[kColour] = "-";
  }
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) out += (i > 0 ? ";" : "") + fields[i];
  return out;
}

// A cell of theirs whose link URI the emulator lost matches any of our
// linked cells that agrees otherwise.
bool same_cell(const std::string& theirs, const std::string& ours) {
  const std::string a = comparable(theirs);
  const std::string b = comparable(ours);
  if (a == b) return true;
  const std::size_t ta = a.rfind(';');
  const std::size_t tb = b.rfind(';');
  return a.substr(ta + 1) == "?" && b.substr(tb + 1) != "-" && a.substr(0, ta) == b.substr(0, tb);
}

}  // namespace

// The files carry the process id, so test processes running at once do not share them. All three
// are removed before the status is looked at, so a failed run leaves none behind.
std::expected<std::vector<OracleScreen>, std::string> replay_on_oracle(const std::vector<OracleCase>& cases) {
  if (const std::string why = xterm::prepare_oracle(); !why.empty()) {
    return std::unexpected("independent emulator unavailable: " + why);
  }
  const std::string dir = xterm::oracle_work_dir();
  const std::string stem = dir + "/lines-" + std::to_string(::getpid());
  {
    std::ofstream in(stem + ".in", std::ios::binary);
    in << cases_json(cases);
    if (!in) return std::unexpected("cannot write " + stem + ".in");
  }
  // The paths are single-quoted for the shell, and Node runs inside the work directory, where
  // replay_lines.js is looked up.
  const std::string cmd = "cd '" + dir + "' && node replay_lines.js < '" + stem + ".in' > '" + stem + ".out' 2> '" +
                          stem + ".err'";
  const int status = std::system(cmd.c_str());
  const std::string out = read_file(stem + ".out");
  const std::string err = read_file(stem + ".err");
  std::remove((stem + ".in").c_str());
  std::remove((stem + ".out").c_str());
  std::remove((stem + ".err").c_str());
  if (status != 0) return std::unexpected("node replay_lines.js failed:\n" + tail(err));
  auto screens = parse_output(out);
  // Results pair with cases by index, so a count that differs fails the whole run rather than
  // comparing the wrong pairs.
  if (screens && screens->size() != cases.size()) {
    return std::unexpected("oracle gave " + std::to_string(screens->size()) + " results for " +
                           std::to_string(cases.size()) + " cases");
  }
  return screens;
}

// The cursor line reads col, row, 1 when hidden, buffer, and the scroll region's top and bottom.
// The modes line reads autowrap, application cursor keys, bracketed paste, focus events, mouse
// mode, SGR mouse, cursor shape and blink. A style of 4 gives "underline 0", 5 gives "bar 1", and
// 0 or anything above 6 gives "- -". Grids come in this order: active, then the main screen behind
// the alternate, then scrollback.
OracleScreen view_of(const Screen& s, WrapRules rules, std::size_t scrollback) {
  OracleScreen v;
  const bool alt = s.modes.alt_screen;
  v.cursor = std::to_string(s.cursor.cursor_col) + ' ' + std::to_string(s.cursor.cursor_row) + ' ' +
             (s.cursor.cursor_visible ? "0" : "1") + ' ' + (alt ? "alternate" : "normal") + ' ' +
             std::to_string(s.margins.scroll_top) + ' ' + std::to_string(s.margins.scroll_bottom);
  const std::uint8_t style = s.cursor.cursor_style.value_or(0);
  static constexpr const char* kShapes[] = {"-", "block", "block", "underline", "underline", "bar", "bar"};
  v.modes = std::string(s.modes.autowrap ? "1" : "0") + ' ' + (s.modes.cursor_keys_app ? "1" : "0") + ' ' +
            (s.modes.bracketed_paste ? "1" : "0") + ' ' + (s.modes.focus_events ? "1" : "0") + ' ' +
            mouse_name(s.modes.mouse_mode) + ' ' + (s.modes.sgr_mouse ? "1" : "0") + ' ' +
            (style <= 6 ? kShapes[style] : "-") + ' ' + (style == 0 || style > 6 ? "-" : style % 2 == 1 ? "1" : "0");
  // On the active grid, the wrap out of the scroll region's bottom row is not compared; the saved
  // main grid singles out no row.
  v.grids.push_back(grid_view(s, alt ? "alternate" : "normal", s.grid(), rules.active, s.margins.scroll_bottom));
  if (alt) v.grids.push_back(grid_view(s, "normal", s.content.saved_grid, rules.main, -1));
  if (scrollback > 0) {
    const History& h = s.content.history;
    std::deque<Row> newest;
    // Takes the newest min(scrollback, size) history rows, oldest first; with wraps off, every
    // joined entry is -1.
    for (std::size_t i = h.size() - std::min(scrollback, h.size()); i < h.size(); ++i) newest.push_back(h.row(i));
    v.grids.push_back(grid_view(s, "scrollback", newest, false, -1));
  }
  return v;
}

// Checks, in order, the cursor, the modes, the number of buffers, each buffer's name and row
// count, then the cells row by row. Returns the first mismatch described, or an empty string when
// all agree.
std::string first_difference(const OracleScreen& theirs, const OracleScreen& ours) {
  if (theirs.cursor != ours.cursor) {
    return "cursor (col row hidden buffer top bottom): theirs " + theirs.cursor + ", ours " + ours.cursor;
  }
  if (theirs.modes != ours.modes) return "modes: theirs " + theirs.modes + ", ours " + ours.modes;
  if (theirs.grids.size() != ours.grids.size()) return "number of buffers";
  for (std::size_t g = 0; g < ours.grids.size(); ++g) {
    const OracleGrid& a = theirs.grids[g];
    const OracleGrid& b = ours.grids[g];
    if (a.name != b.name || a.cells.size() != b.cells.size()) {
      return "buffer " + b.name + ": theirs " + a.name + " of " + std::to_string(a.cells.size()) + " rows, ours " +
             std::to_string(b.cells.size());
    }
    for (std::size_t r = 0; r < b.cells.size(); ++r) {
      const std::string at = b.name + " row " + std::to_string(r);
      if (b.cells[r].empty()) continue;  // a row of ours left out
      if (a.cells[r].size() != b.cells[r].size()) return at + " width";
      for (std::size_t x = 0; x < b.cells[r].size(); ++x) {
        if (!same_cell(a.cells[r][x], b.cells[r][x])) {
          return at + " col " + std::to_string(x) + " (text;width;fg;bg;attrs;ul style;ul colour;link): theirs " +
                 a.cells[r][x] + ", ours " + b.cells[r][x];
        }
      }
      // Only wraps the host has are required: that emulator keeps a row's
      // "continues the row above" mark when the row above is erased or
      // rewritten, where our Screen drops the wrap with the erased last cell.
      if (b.joined[r] == 1 && a.joined[r] != 1) return at + " should continue the row above";
    }
  }
  return {};
}

}  // namespace quenlar::xtermtest
