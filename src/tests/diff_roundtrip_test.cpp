// Applying the update streams to a client Screen that was brought to the old
// state gives the new state: checked on seeded random sessions fed to a host
// Screen in random chunks, with consecutive and lagging updates.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/bytes.hpp"
#include "src/state/scrollback_store.hpp"
#include "src/tests/random_session.hpp"
#include "src/tests/screen_check.hpp"
#include "src/tests/state_chain.hpp"
#include "vt/src/screen/diff/full_redraw.hpp"
#include "vt/src/screen/diff/patch.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {
namespace {

// What a fresh start sends before the full redraw.
constexpr std::string_view kFreshStart = "\x1b[?25h\x1b[m\x1b[H\x1b[2J";
// Rows the test's store keeps, as a session keeps the replayed rows.
constexpr std::uint64_t kStoreRows = 300;

// The host keeps up to 1000 history rows, while the history check below compares at most
// kStoreRows (300) of them, so rows the store has dropped are never checked against the client.
Screen host_screen(int cols, int rows) {
  Screen s(cols, rows);
  s.content.history_limit = 1000;
  s.features.background_erase = true;
  s.features.orphan_mark_base = true;
  s.features.osc1_icon_only = true;
  s.features.link_ids = true;
  return s;
}

using sessiontest::client_screen;

// The client-side screen plus the host snapshot it was last brought to; every update is a diff
// from `shown` to the new snapshot.
struct Client {
  Screen screen;
  // Points into snaps, never at host, because host keeps changing after each snapshot is taken.
  const Screen* shown = nullptr;  // the host state it was last brought to
};

// Feeds the stream in gen's random chunk sizes, so escape sequences split across chunks are
// exercised, then clears the screen's queues exactly as the host loop does for the host.
void apply(Client& c, const std::string& stream, sessiontest::SessionGen& gen) {
  for (const std::string& chunk : gen.chunks(stream)) c.screen.feed(chunk);
  c.screen.queues = Queues{};
}

TEST(DiffRoundTrip, RandomSessionsConsecutiveAndLagging) {
  constexpr int kSeeds = 120;
  constexpr int kSnapshots = 8;
  int failures = 0;
  // Both loops also stop once three failures are recorded, which keeps a broken build's output
  // readable.
  for (int seed = 0; seed < kSeeds && failures < 3; ++seed) {
    sessiontest::SessionGen gen(static_cast<std::uint32_t>(seed) * 2654435761u + 7, 0, 0);
    const int cols = seed % 8 == 0 ? 80 : 3 + static_cast<int>(gen.below(40));
    const int rows = seed % 8 == 0 ? 24 : 2 + static_cast<int>(gen.below(12));
    gen = sessiontest::SessionGen(static_cast<std::uint32_t>(seed) * 2654435761u + 7, cols, rows);
    // Seeds divisible by 3 pass a null store to render_screen_part, so seed 0 runs 80x24 without a
    // store.
    const bool with_store = seed % 3 != 0;
    Screen host = host_screen(cols, rows);
    // The store is reset to the initial host and then updated after every chunk, not only at
    // snapshots, so it sees each row as it scrolls off.
    SharedScrollbackStore shared(kStoreRows);
    shared.lock()->reset(host);

    std::vector<std::unique_ptr<Screen>> snaps;
    // Snapshots are heap-allocated so the `shown` pointers stay valid while the vector grows.
    snaps.push_back(std::make_unique<Screen>(host));
    Client steady{client_screen(cols, rows), snaps.back().get()};
    // The lagging client starts as a copy, so both begin at snapshot 0.
    Client lagging = steady;
    // Both clients get the fresh-start prefix plus a full redraw, which brings them to snaps[0]
    // before any diff.
    const std::string fresh = std::string(kFreshStart) + diff::render_full_state(host);
    apply(steady, fresh, gen);
    apply(lagging, fresh, gen);
    std::string trail;  // what the host was fed, for the failure message
    for (int k = 1; k <= kSnapshots && failures < 3; ++k) {
      const std::string bytes = gen.burst(1 + static_cast<int>(gen.below(12)));
      trail += bytes;
      for (const std::string& chunk : gen.chunks(bytes)) {
        host.feed(chunk);
        host.queues = Queues{};
        shared.lock()->update(host);
      }
      snaps.push_back(std::make_unique<Screen>(host));
      const Screen& now = *snaps.back();
      // Holds the store lock from rendering until the lambda returns, renders the diff from
      // c.shown to now, applies it and moves c.shown to now. The stream is returned for the
      // failure message.
      const auto update = [&](Client& c) {
        auto guard = shared.lock();
        const std::string stream =
            diff::render_screen_part(*c.shown, now, true, with_store ? &guard.store() : nullptr);
        apply(c, stream, gen);
        c.shown = &now;
        return stream;
      };
      const std::string stream = update(steady);
      std::string diffs = sessiontest::compare_client(steady.screen, now);
      // History is compared only when a store was passed and the visible screen already matches,
      // bounded by the smallest of both histories and the store size.
      if (with_store && diffs.empty()) {
        // Scrolled rows reach the client's own scrollback.
        const std::size_t n = std::min({steady.screen.content.history.size(), now.content.history.size(),
                                        static_cast<std::size_t>(kStoreRows)});
        diffs = sessiontest::compare_history(steady.screen, now, n);
      }
      if (!diffs.empty()) {
        ++failures;
        ADD_FAILURE() << "seed " << seed << " (" << cols << "x" << rows << ", store " << with_store
                      << ") snapshot " << k << ":\n"
                      << diffs << "fed: " << testing::escape_bytes(trail).substr(0, 3000)
                      << "\nlast stream: " << testing::escape_bytes(stream).substr(0, 3000);
      }
      // The lagging client updates only at k = 3, 5 and 7, so its streams jump from snapshot 0 to
      // 3, then 3 to 5, then 5 to 7, and it never sees snapshot 8.
      if (k % 2 == 1 && k > 1) {  // the lagging client skips every other state
        const std::string lag_stream = update(lagging);
        // The lagging client's history is not checked, only its visible screen.
        const std::string lag_diffs = sessiontest::compare_client(lagging.screen, now);
        if (!lag_diffs.empty()) {
          ++failures;
          ADD_FAILURE() << "seed " << seed << " lagging to snapshot " << k << ":\n"
                        << lag_diffs << "last stream: " << testing::escape_bytes(lag_stream).substr(0, 3000);
        }
      }
    }
  }
}

// Output that once left a client showing something other than the host,
// each replayed through the server message to a steady and a lagging client.
struct ChainCase {
  // Printed with the failure so the case can be found.
  const char* name;
  // Initial window size for the replay.
  sessiontest::WindowSize size;
  std::vector<sessiontest::ChainStep> steps;
};

// U+17D8 (three columns), U+1F3FD (a skin-tone modifier), U+1F1E9 and
// U+1F1EA (regional indicators), U+1F468 and U+1F469 (pictographs), U+200D
// (ZWJ), U+8AD0 (double width).
#define KHMER_BEYYAL "\xE1\x9F\x98"
#define SKIN_TONE "\xF0\x9F\x8F\xBD"
#define RI_D "\xF0\x9F\x87\xA9"
#define RI_E "\xF0\x9F\x87\xAA"
#define MAN "\xF0\x9F\x91\xA8"
#define WOMAN "\xF0\x9F\x91\xA9"
#define ZWJ "\xE2\x80\x8D"

// One step: output chunks, then the window's new size if any.
sessiontest::ChainStep out(std::vector<std::string> chunks, std::optional<sessiontest::WindowSize> resize = {}) {
  // A step with no resize unless one is given.
  return sessiontest::ChainStep{std::move(chunks), resize};
}

// A function-local static, built once on first use and shared by every run of the test.
const std::vector<ChainCase>& chain_cases() {
  using sessiontest::WindowSize;
  static const std::vector<ChainCase> cases = {
      {"three columns, then a cell after it", {10, 2}, {out({KHMER_BEYYAL}), out({"\x1b[1;2HF"})}},
      {"three columns inside a row", {10, 2}, {out({"ab" KHMER_BEYYAL "cd\x1b[1;4HXY"})}},
      {"three columns, redrawn after a resize", {10, 2}, {out({KHMER_BEYYAL "\x1b[1;2HF"}, WindowSize{12, 3})}},
      {"three columns, scrolled into the history",
       {10, 2},
       {out({"x\r\n"}), out({KHMER_BEYYAL "\x1b[2;2HF\n\n\n"})}},
      {"three columns pushed past the row's end", {10, 2}, {out({"\x1b[1;8H" KHMER_BEYYAL "\x1b[1;1H\x1b[2@"})}},
      {"three columns on a screen one column wide", {1, 4}, {out({KHMER_BEYYAL}), out({"\r\n\n\n\n"})}},
      {"skin tone after a move", {10, 2}, {out({"a"}), out({"\x1b[2;1Hb"}), out({"\x1b[1;2H"}), out({SKIN_TONE})}},
      {"skin tone in one step", {10, 2}, {out({"a\x1b[2;1Hb\x1b[1;2H" SKIN_TONE})}},
      {"two regional indicators in one step", {10, 2}, {out({RI_D "\x1b[2;1Hb\x1b[1;3H" RI_E})}},
      {"two regional indicators", {10, 2}, {out({RI_D}), out({"\x1b[2;1Hb"}), out({"\x1b[1;3H"}), out({RI_E})}},
      {"pictograph after a cluster ending in ZWJ",
       {10, 2},
       {out({MAN ZWJ}), out({"\x1b[2;1Hb"}), out({"\x1b[1;3H"}), out({WOMAN})}},
      {"pictograph after ZWJ in one step", {10, 2}, {out({MAN ZWJ "\x1b[2;1Hb\x1b[1;3H" WOMAN})}},
      {"skin tone after a resize", {10, 2}, {out({"\xFF"}, WindowSize{12, 3}), out({SKIN_TONE})}},
      {"skin tone starting a soft-wrapped row", {4, 3}, {out({"abcdX\x1b[3;1Hy\x1b[2;1H" SKIN_TONE})}},
      {"mark after deleting the line it was printed on",
       {44, 23},
       {out({"\no(m\xE8\xAB\x90\n", "\x1b[rJp:", "//\x1b[M"}), out({ZWJ})}},
      {"mark after inserting a line", {10, 3}, {out({"\xE8\xAB\x90\x1b[2;3H\x1b[3;2Hx\x1b[L" ZWJ "\x1b[L\xCC\x81"})}},
      {"pictograph after ZWJ, the display erased in between", {18, 4}, {out({"y " MAN ZWJ}), out({"\x1b[2J"}), out({WOMAN})}},
      {"pictograph after ZWJ, the line erased in one step", {10, 2}, {out({"y " MAN ZWJ "\x1b[1;1H\x1b[2K\x1b[1;5H" WOMAN})}},
      {"main screen scrolls between two alternate-screen frames",
       {10, 2},
       {out({"a"}),
        out({"\r\nb\r\nc\x1b[H\x1b[J"}),
        out({"\x1b[?1049h"}),
        out({"\x1b[?1049lx\r\n\r\n\x1b[H\x1b[J\x1b[?1049h"})}},
      {"soft wrap on the region's bottom row, then the region reset and a scroll",
       {30, 10},
       {out({"\x1b[9;11Hxxxxxxxxxxxxxxxxxxxxyy\x1b[1;9r"}), out({"\x1b[r\x1b[10H\n"})}},
      {"passthrough prefix broken by a non-ASCII character",
       {10, 2},
       {out({"\x1bPtm", "\xDF", "ux;\x1b\x1b\x1b\\", "#"}), out({"\x1bPtm\xDFux;\x1b\x1b\x1b\\#"})}},
      {"passthrough with non-ASCII text", {10, 2}, {out({"\x1bPtmux;\xC3\xA9\xE4\xB8\xAD", "\x1b\\"})}},
  };
  return cases;
}

TEST(DiffRoundTrip, FixedSessionsThatOnceDrifted) {
  for (const ChainCase& c : chain_cases()) {
    // replay_chain returns an empty string when both clients match the host after every step, and
    // a description of the differences otherwise.
    EXPECT_EQ(sessiontest::replay_chain(c.size, c.steps), "") << c.name;
  }
}

}  // namespace
}  // namespace quenlar
