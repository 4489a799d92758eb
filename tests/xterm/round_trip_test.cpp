// The screen diff replayed on a fresh Screen of our own: a client that was
// sent a full redraw of one state and the patches after it shows the newest
// state's grid, cursor, pen and modes.

#include <gtest/gtest.h>

#include <string>

#include "base/testing/bytes.hpp"
#include "vt/src/screen/parser/utf8_stream.hpp"
#include "tests/xterm/session.hpp"
#include "vt/src/screen/diff/compare.hpp"
#include "vt/src/screen/diff/full_redraw.hpp"

namespace quenlar::xtermtest {
namespace {

// Sessions per run: each gives a consecutive and a lagging chain.
constexpr std::uint64_t kSessions = 1000;

std::string where(const char* grid, std::size_t r, std::size_t c) {
  return std::string(grid) + " row " + std::to_string(r) + " col " + std::to_string(c);
}

// The grid as lines of text, a soft-wrapped row marked with '+'.
std::string grid_text(const Screen& s) {
  std::string out;
  for (const Row& row : s.grid()) {
    out += '|';
    for (const Cell& c : row) {
      if (c.ch() == kWideTail) continue;
      push_utf8(out, c.ch());
      for (const std::uint32_t cp : diff::cluster_points(s, c.cluster())) push_utf8(out, cp);
    }
    out += row.back().has(CellFlag::Wrapped) ? "+\n" : "|\n";
  }
  return out;
}

// The first difference between what the client shows and the host's state,
// or empty.
// `main_wraps`: the main screen behind the alternate one was drawn with
// autowrap on (a main screen drawn with autowrap off gets its soft wraps back
// only from the redraw that leaves the alternate screen).
std::string first_difference(const Screen& client, const Screen& host, bool main_wraps) {
  // Soft wraps are compared where the client can get them by autowrap: not
  // with autowrap off, nor at `no_wrap_row`, the bottom of the scroll region,
  // where autowrap scrolls instead of continuing below.
  const auto grids = [&](const char* name, const std::vector<Row>& a, const std::vector<Row>& b, bool wraps,
                         std::size_t no_wrap_row) -> std::string {
    if (a.size() != b.size()) return std::string(name) + " row count";
    for (std::size_t r = 0; r < a.size(); ++r) {
      for (std::size_t c = 0; c < a[r].size() && c < b[r].size(); ++c) {
        if (!diff::cell_eq(client, a[r][c], host, b[r][c])) {
          const auto cell = [](const Screen& s, const Cell& x) {
            const Style st = s.style_of(x);
            return "ch " + std::to_string(s.base_char(x)) + " fg " + std::to_string(st.fg) + " bg " +
                   std::to_string(st.bg) + " flags " + std::to_string(st.flags) + "/" +
                   std::to_string(x.layout_flags()) + " ul " + std::to_string(static_cast<int>(st.ul_style)) + "/" +
                   std::to_string(st.ul_color) + " link " + std::to_string(st.link) + " cluster " +
                   std::to_string(x.cluster());
          };
          return where(name, r, c) + ": client " + cell(client, a[r][c]) + ", host " + cell(host, b[r][c]);
        }
      }
      // The wrap decides how the client's rows join when copied or reflowed.
      if (wraps && r != no_wrap_row && r + 1 < a.size() && !a[r].empty() && !b[r].empty() &&
          a[r].back().has(CellFlag::Wrapped) != b[r].back().has(CellFlag::Wrapped)) {
        return std::string(name) + " row " + std::to_string(r) + " soft wrap";
      }
    }
    return {};
  };
  if (std::string d = grids("grid", client.grid(), host.grid(), host.modes.autowrap, static_cast<std::size_t>(host.margins.scroll_bottom)); !d.empty()) return d;
  if (host.modes.alt_screen) {
    if (std::string d = grids("main screen", client.content.saved_grid, host.content.saved_grid, main_wraps,
                              host.content.saved_grid.size()); !d.empty()) return d;
  }
  const CursorState& a = client.cursor;
  const CursorState& b = host.cursor;
  if (a.cursor_row != b.cursor_row || a.cursor_col != b.cursor_col) {
    return "cursor at " + std::to_string(a.cursor_row) + "," + std::to_string(a.cursor_col) + " not " +
           std::to_string(b.cursor_row) + "," + std::to_string(b.cursor_col);
  }
  if (a.cursor_visible != b.cursor_visible) return "cursor visibility";
  // No cursor style and style 0 both mean the terminal's default; a stream
  // can only say the latter.
  if (a.cursor_style.value_or(0) != b.cursor_style.value_or(0)) return "cursor style";
  if (a.pen_fg != b.pen_fg || a.pen_bg != b.pen_bg || a.pen_ul_color != b.pen_ul_color || a.pen_flags != b.pen_flags ||
      a.pen_ul_style != b.pen_ul_style) {
    return "pen";
  }
  if (diff::link_text(client, a.pen_link) != diff::link_text(host, b.pen_link)) return "pen hyperlink";
  if (client.margins.scroll_top != host.margins.scroll_top ||
      client.margins.scroll_bottom != host.margins.scroll_bottom) {
    return "scroll region";
  }
  const Modes& m = client.modes;
  const Modes& n = host.modes;
  if (m.alt_screen != n.alt_screen) return "active buffer";
  if (m.autowrap != n.autowrap || m.cursor_keys_app != n.cursor_keys_app || m.bracketed_paste != n.bracketed_paste ||
      m.mouse_mode != n.mouse_mode || m.sgr_mouse != n.sgr_mouse || m.focus_events != n.focus_events ||
      m.kitty_keyboard_flags != n.kitty_keyboard_flags || m.modify_other_keys != n.modify_other_keys) {
    return "modes";
  }
  return {};
}

// Empty when the host's states keep the record's rules and a client fed
// each chain shows its newest state; else the first fault.
std::string follow_chains(const Session& s, std::uint64_t split_seed) {
  // A host state that breaks the record's own rules cannot be sent.
  for (std::size_t i = 0; i < kStateCount; ++i) {
    if (std::string broken = s.states[i].verify_invariants(); !broken.empty()) {
      return "state " + std::to_string(i) + ": " + broken + " after " + quenlar::testing::escape_bytes(s.steps[i]);
    }
  }
  for (const StateChain& chain : kChains) {
    const std::string stream = chain_stream(s, chain.states);
    // A client terminal keeps link ids and erases with the current
    // background, as terminals do.
    Screen client(s.cols, s.rows);
    client.features.link_ids = true;
    client.features.background_erase = true;
    Rng split(split_seed);
    for (const std::string& chunk : split_randomly(stream, split)) client.feed(chunk);
    const bool wraps_throughout = autowrap_throughout(s, chain.states);
    const std::string d = first_difference(client, s.states[chain.newest], wraps_throughout);
    if (!d.empty()) {
      return std::string("chain ") + chain.name + " (" + std::to_string(s.cols) + "x" + std::to_string(s.rows) +
             ", form " + std::to_string(static_cast<int>(s.form)) + "): " + d + "\nclient:\n" + grid_text(client) +
             "host:\n" + grid_text(s.states[chain.newest]) + "stream: " + quenlar::testing::escape_bytes(stream);
    }
  }
  return {};
}

TEST(DiffRoundTrip, ClientFollowsConsecutiveAndLaggingChains) {
  for (std::uint64_t seed = 1; seed <= kSessions; ++seed) {
    ASSERT_EQ(follow_chains(make_session(seed), seed ^ 0xC11E47ull), "") << "seed " << seed;
  }
}

TEST(DiffRoundTrip, FixedSessionsThatOnceDrifted) {
  for (const FixedCase& c : fixed_cases()) {
    for (const ScrollForm form : {ScrollForm::NoScroll, ScrollForm::LineFeeds, ScrollForm::Store}) {
      EXPECT_EQ(follow_chains(fixed_session(c, form), 1), "") << c.name;
    }
  }
}

// Found by the random sessions with left and right margins: deleting
// characters inside the margins must not move the right half of a wide
// character whose left half was deleted to the left margin, alone; the diff
// would send a space there and the client would no longer match the host.
TEST(DiffRoundTrip, DeleteInsideMarginsLeavesNoLoneRightHalf) {
  Screen host(22, 11);
  host.feed("Lxy\xE4\xB8\xAD\x1b[?69h\x1b[2;5s\x1b[1;2H\x1b[3P");
  EXPECT_EQ(host.verify_invariants(), "");
  Screen client(22, 11);
  client.feed(diff::render_full_state(host));
  EXPECT_EQ(first_difference(client, host, true), "");
}

}  // namespace
}  // namespace quenlar::xtermtest
