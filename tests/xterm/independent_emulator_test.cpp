// The screen diff replayed on an independent terminal emulator (the pinned
// npm package, run by Node): after a full redraw of one state and the patches
// after it, that emulator shows the newest state's cell text, widths,
// colours, attributes, hyperlinks and soft wraps, its cursor position and
// visibility, active buffer, scroll region and the modes it keeps, and, where
// a history store served the patches, the lines that scrolled off the host
// at the end of its scrollback.
//
// Left out, as that emulator cannot show them or shows them its own way:
// - sync-output atomicity (the screen part carries no 2026 bracket here, and
//   the emulator's screen does not tell whether an update was atomic);
// - kitty keyboard flags and modifyOtherKeys (it keeps neither);
// - width-table-dependent text: the random text keeps to characters both
//   width tables agree on (checked below), so no emoji and no ambiguous widths;
// - the pen and the open hyperlink between updates (it has no reader for
//   them; our own round trip checks them);
// - a stale "continues the row above" mark on the client: it keeps that
//   mark on the lower row when the row above is erased, where our Screen drops
//   the wrap with the erased last cell, so only the host's wraps are required;
// - a soft wrap into a blank row: the diff clears that row with "\e[K" from
//   column 0, which there also ends the row's continuation;
// - soft wraps the client cannot get by autowrap: with autowrap off, on the
//   bottom row of the scroll region, where autowrap scrolls instead, and on
//   a main screen behind the alternate one that was drawn with autowrap off
//   (the redraw that leaves the alternate screen brings them back);
// - whether the cursor waits to wrap after the last column (it reports the
//   column past the edge there; replay_lines.js reads that as the last one);
// - the underline of hyperlink cells (it marks every one underlined, and
//   an underlined one dashed);
// - the URI of a link it forgot (it drops a link's URI when the line the link
//   was opened on is erased before text is written with it: "\e[4;1H" OSC 8
//   "\e[H\e[JA" leaves "A" with a link but no URI), so there any link matches;
// - the underline colour of cells without underline (it keeps none there);
// - scrollback contents where no store served the patches.

#include <gtest/gtest.h>

#include <string>

#include "base/testing/bytes.hpp"
#include "tests/xterm/line_oracle.hpp"
#include "tests/xterm/session.hpp"
#include "vt/src/unicode/width.hpp"

namespace quenlar::xtermtest {
namespace {

// Sessions in the one Node run; each gives a consecutive and a lagging chain.
constexpr std::uint64_t kSessions = 400;
// Failures printed in full; the rest are only counted.
constexpr int kFailuresShown = 3;

TEST(IndependentEmulator, RandomTextKeepsToWidthsBothTablesAgreeOn) {
  for (const std::uint32_t cp : TextPools::kNarrow) EXPECT_EQ(char_width(cp), 1u) << cp;
  for (const std::uint32_t cp : TextPools::kWide) EXPECT_EQ(char_width(cp), 2u) << cp;
  for (const std::uint32_t cp : TextPools::kMarks) EXPECT_EQ(char_width(cp), 0u) << cp;
}

// Most scrollback lines compared per case.
constexpr std::size_t kScrollbackCompared = 40;

// How many of the newest history lines the client's scrollback must end
// with: the lines that scrolled off the host after the first state of the
// chain, when every patch had a store holding the lines it needed (without
// one, or across a gap, the client's scrollback is not kept line for line).
std::size_t scrolled_into_client(const Session& s, std::initializer_list<std::size_t> chain) {
  if (s.form != ScrollForm::Store) return 0;
  const Screen* prev = nullptr;
  for (const std::size_t i : chain) {
    const Screen& now = s.states[i];
    if (prev != nullptr && now.content.history.size() < now.content.history_lines - prev->content.history_lines) {
      return 0;
    }
    prev = &now;
  }
  const std::uint64_t lines = prev->content.history_lines - s.states[*chain.begin()].content.history_lines;
  if (prev->content.history.size() < lines) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(lines, kScrollbackCompared));
}

// The newest history row of an earlier state may change after it was sent
// (an erase below it ends its wrap and blanks a pad cell in it), while the
// client's scrollback keeps what it got: such rows are not compared.
void leave_out_rows_changed_after_sending(OracleGrid& scrollback, const Session& s,
                                          std::initializer_list<std::size_t> chain) {
  const std::size_t newest = *(chain.end() - 1);
  const std::uint64_t lines = s.states[newest].content.history_lines;
  const std::uint64_t first = lines - scrollback.cells.size();
  for (const std::size_t i : chain) {
    const std::uint64_t l = s.states[i].content.history_lines;
    if (i != newest && l > first && l <= lines) scrollback.cells[static_cast<std::size_t>(l - 1 - first)].clear();
  }
}

struct Expected {
  std::string label;
  const char* chain = "";
  std::string stream;
  OracleScreen view;
};

// A session and the name its failures are reported under.
struct Labelled {
  std::string label;
  Session session;
};

// Replays every chain of the sessions in one Node run and compares what the
// emulator shows with each chain's newest state.
void expect_oracle_shows_newest_states(const std::vector<Labelled>& sessions) {
  std::vector<OracleCase> cases;
  std::vector<Expected> expected;
  for (const auto& [label, s] : sessions) {
    for (const StateChain& chain : kChains) {
      const bool wraps_throughout = autowrap_throughout(s, chain.states);
      const Screen& newest = s.states[chain.newest];
      std::string stream = chain_stream(s, chain.states);
      Rng split(s.seed ^ 0x0AC1Eull);
      const std::size_t scrollback = scrolled_into_client(s, chain.states);
      cases.push_back(OracleCase{s.cols, s.rows, split_randomly(stream, split), static_cast<std::int32_t>(scrollback)});
      OracleScreen view = view_of(newest, WrapRules{newest.modes.autowrap, wraps_throughout}, scrollback);
      if (scrollback > 0) leave_out_rows_changed_after_sending(view.grids.back(), s, chain.states);
      expected.push_back(Expected{label, chain.name, std::move(stream), std::move(view)});
    }
  }
  const auto screens = replay_on_oracle(cases);
  ASSERT_TRUE(screens.has_value()) << screens.error();
  int failures = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string d = first_difference((*screens)[i], expected[i].view);
    if (d.empty()) continue;
    if (++failures <= kFailuresShown) {
      ADD_FAILURE() << expected[i].label << " chain " << expected[i].chain << " (" << cases[i].cols << "x"
                    << cases[i].rows << "): " << d
                    << "\nstream: " << quenlar::testing::escape_bytes(expected[i].stream);
    }
  }
  EXPECT_EQ(failures, 0) << "of " << expected.size() << " cases";
}

TEST(IndependentEmulator, ShowsTheNewestStateAfterRedrawAndPatches) {
  std::vector<Labelled> sessions;
  for (std::uint64_t seed = 1; seed <= kSessions; ++seed)
    sessions.push_back(Labelled{"seed " + std::to_string(seed), make_session(seed)});
  expect_oracle_shows_newest_states(sessions);
}

TEST(IndependentEmulator, ShowsFixedSessionsThatOnceDrifted) {
  std::vector<Labelled> sessions;
  for (const FixedCase& c : fixed_cases()) {
    if (!c.independent) continue;
    for (const ScrollForm form : {ScrollForm::NoScroll, ScrollForm::LineFeeds, ScrollForm::Store})
      sessions.push_back(Labelled{c.name, fixed_session(c, form)});
  }
  expect_oracle_shows_newest_states(sessions);
}

}  // namespace
}  // namespace quenlar::xtermtest
