// State::diff_from: the paths of an update and their byte budgets.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/testing/bytes.hpp"
#include "src/state/scrollback_store.hpp"
#include "src/state/server_message.hpp"
#include "src/state/state.hpp"

namespace quenlar {
namespace {

using testing::escape_bytes;
using testing::from_hex;

// Turns hex text into a string of raw bytes for comparing whole messages.
std::string hex(std::string_view h) {
  const auto v = from_hex(h);
  return std::string(v.begin(), v.end());
}

// The screen keeps link ids, and its queues are emptied after the feed.
Screen fed(int cols, int rows, std::string_view bytes) {
  Screen s(cols, rows);
  s.features.link_ids = true;
  s.feed(bytes);
  s.queues = Queues{};
  return s;
}

// A state with the given generation and echo number, holding its own copy of the screen and an
// empty OSC 133 log.
State state_of(std::uint64_t generation, const Screen& s, std::uint64_t echo = 0) {
  State st(generation, echo);
  st.screen = std::make_shared<const Screen>(s);
  st.osc133_log = std::make_shared<const Osc133Log>();
  return st;
}

// The screen update's data of an encoded message without capabilities.
std::string update_data(const std::string& message) {
  const std::size_t at = message.find(std::string(kSyncBegin));
  const std::size_t end = message.rfind(std::string(kSyncEnd));
  // Returns a marker text when either sync marker is missing, so a failed comparison shows that no
  // update was present.
  if (at == std::string::npos || end == std::string::npos) return "<no update>";
  return message.substr(at + kSyncBegin.size(), end - at - kSyncBegin.size());
}

// Only the echo number differs here, so the diff is a short message with no screen update data.
TEST(StateDiff, EchoOnlyAndEmpty) {
  const Screen s(80, 24);
  const State a = state_of(3, s);
  EXPECT_EQ(a.diff_from(a), "");
  EXPECT_EQ(escape_bytes(a.with_echo_num(5).diff_from(a)), escape_bytes(hex("0A 04 3A 02 40 05")));
  EXPECT_EQ(escape_bytes(a.with_echo_num(300).diff_from(a)), escape_bytes(hex("0A 05 3A 03 40 AC 02")));
  // A new generation over the same screen is still no change at all.
  EXPECT_EQ(state_of(4, s).diff_from(a), "") << "an unchanged screen gives an empty diff";
}

TEST(StateDiff, BellInAnUnchangedScreen) {
  const Screen s = fed(80, 24, "hello\x1b[31m");
  const State a = state_of(3, s);
  State b = state_of(4, s);
  b.bell_count = 1;
  const std::string m = b.diff_from(a);
  // With the screen unchanged, the update holds only the bell between the synchronized-output
  // markers.
  EXPECT_EQ(escape_bytes(m), escape_bytes(hex("0A 15 12 13 22 11") + "\x1b[?2026h\a\x1b[?2026l"));
}

TEST(StateDiff, FreshStartAndReplay) {
  const Screen s = fed(80, 24, "hi");
  State first = state_of(1, s);
  first.live = true;
  first.replay_capable = true;
  const std::string m = first.diff_from(State::initial());
  ASSERT_EQ(escape_bytes(m.substr(0, 9)), escape_bytes(hex("0A A3 02 E2 06 9F 02 0A 07")));
  const std::string data = update_data(m);
  // A fresh start shows the cursor, resets the pen, homes, clears the screen and leaves the
  // alternate screen, but leaves the client's scrollback alone (no 3J).
  EXPECT_EQ(data.rfind("\x1b[?25h\x1b[m\x1b[H\x1b[2J\x1b[?1049l", 0), 0u) << escape_bytes(data);
  EXPECT_EQ(data.find("\x1b[3J"), std::string::npos);

  State replay = state_of(9, s);
  replay.live = true;
  replay.replay_generation = 1;
  replay.replay_bytes = std::make_shared<const std::string>("<replay>");
  const State acked = state_of(8, s);
  const std::string r = update_data(replay.diff_from(acked));
  // A replay also clears the scrollback (3J), then writes the replay bytes before leaving the
  // alternate screen.
  EXPECT_EQ(r.rfind("\x1b[?25h\x1b[m\x1b[H\x1b[2J\x1b[3J<replay>\x1b[?1049l", 0), 0u) << escape_bytes(r);
  EXPECT_NE(replay.diff_from(acked).find("\xE2\x06"), std::string::npos) << "capabilities again";

  // The acknowledged state had a cursor style the replayed one has not: it is
  // reset after the redraw.
  const State styled = state_of(8, fed(80, 24, "\x1b[5 q"));
  const std::string reset = update_data(replay.diff_from(styled));
  EXPECT_NE(reset.find("\x1b[?25h\x1b[0 q"), std::string::npos) << escape_bytes(reset);
  // A fresh start from the initial state has no earlier cursor style, so it sends no reset.
  EXPECT_EQ(update_data(first.diff_from(State::initial())).find("\x1b[0 q"), std::string::npos);

  State titled = state_of(2, fed(80, 24, "\x1b]2;t\a"));
  const std::string t = update_data(titled.diff_from(State::initial()));
  // On a fresh start the title is written last.
  EXPECT_EQ(t.substr(t.size() - 6), "\x1b]2;t\a") << "title on a fresh start";
}

TEST(StateDiff, SizeChangeRedrawsFully) {
  const State a = state_of(3, fed(80, 24, "\x1b[3 qx\x1b]2;t\a"));
  const State b = state_of(4, fed(100, 30, "x\x1b]2;t\a"));
  const std::string d = update_data(b.diff_from(a));
  // Going from 80×24 to 100×30 redraws from a cleared screen, as a fresh start does.
  EXPECT_EQ(d.rfind("\x1b[?25h\x1b[m\x1b[H\x1b[2J\x1b[?1049l", 0), 0u) << escape_bytes(d);
  EXPECT_NE(d.find("\x1b[0 q\x1b]2;t\a"), std::string::npos) << "cursor style reset, title forced: " << escape_bytes(d);
  // Unlike a fresh start, the redraw does not send capabilities again.
  EXPECT_EQ(b.diff_from(a).find("\xE2\x06"), std::string::npos) << "no capabilities";
}

TEST(StateDiff, PatchBudgets) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;  // fed after `before`
    std::string want;
  };
  // Each case writes the smallest patch; the pen is set as a full reset plus attributes, so 32m
  // goes out as 0;32m.
  const Case cases[] = {
      {"one changed cell: a cursor move, one SGR, the character", "hello world", "\x1b[5;41H\x1b[32mx",
       "\x1b[5;41H\x1b[0;32mx"},
      {"pen and cursor restored", "hello world\x1b[1;1H", "\x1b[5;41H\x1b[32mx\x1b[m\x1b[1;1H",
       "\x1b[5;41H\x1b[0;32mx\x1b[0m\x1b[1;1H"},
      {"cursor moved", "", "\x1b[3;4H", "\x1b[3;4H"},
      {"cursor hidden", "", "\x1b[?25l", "\x1b[?25l"},
      {"kitty flags force a reposition", "", "\x1b[=1;1u", "\x1b[=1;1u\x1b[0m\x1b[1;1H"},
      {"mode lines", "\x1b[?1000h", "\x1b[?1000l\x1b[?1003h\x1b[?2004h", "\x1b[?2004h\x1b[?1000l\x1b[?1003h"},
  };
  for (const Case& c : cases) {
    const Screen before = fed(80, 24, c.before);
    Screen after = before;
    after.feed(c.after);
    after.queues = Queues{};
    const State a = state_of(3, before);
    const State b = state_of(4, after);
    EXPECT_EQ(escape_bytes(update_data(b.diff_from(a))), escape_bytes(c.want)) << c.name;
  }
}

TEST(StateDiff, AlternateScreenGivesAResumeRedraw) {
  const Screen before = fed(20, 5, "main");
  Screen after = before;
  after.feed("\x1b[?1049halt");
  const std::string d = update_data(state_of(4, after).diff_from(state_of(3, before)));
  // Entering the alternate screen is sent as a leave, a redraw of the main screen with "main", and
  // then the switch back to the alternate screen.
  EXPECT_EQ(d.rfind("\x1b[?1049l", 0), 0u) << escape_bytes(d);
  EXPECT_NE(d.find("main\x1b[?1049h"), std::string::npos) << escape_bytes(d);
}

TEST(StateDiff, OneLineScrollWithAStore) {
  Screen host(10, 4);
  host.features.link_ids = true;
  host.feed("a\r\nb\r\nc\r\nd");
  // Both states share one store, which is reset from the four-line screen and then updated after
  // one more line scrolls "a" off the top.
  auto shared = std::make_shared<SharedScrollbackStore>(300);
  shared->lock()->reset(host);
  State a = state_of(3, host);
  a.store = shared;
  host.feed("\r\ne");
  shared->lock()->update(host);
  State b = state_of(4, host);
  b.store = shared;
  a.live = b.live = true;
  // Resuming from the store, the one-line scroll is sent as a move to the last row, a line feed
  // and the new "e".
  EXPECT_EQ(escape_bytes(update_data(b.diff_from(a))), escape_bytes("\x1b[4;1H\ne"));
  b.resume_from_store = false;
  EXPECT_EQ(escape_bytes(update_data(b.diff_from(a))), escape_bytes("\x1b[1;1Hb\x1b[2;1Hc\x1b[3;1Hd\x1b[4;1He"))
      << "not resuming from the store: patched in place";
}

}  // namespace
}  // namespace quenlar
