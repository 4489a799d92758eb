// The scan for a set of mode 2026 ahead of the emulator: it must agree with
// what the emulator does with the same bytes, whole or split at any byte, and
// plain text that merely holds "2026" is no request.

#include <gtest/gtest.h>

#include <string>

#include "src/server/sync_request_scan.hpp"
#include "src/state/terminal.hpp"

namespace quenlar {
namespace {

// One input and whether the emulator ends with synchronized output switched on after reading it.
struct Case {
  const char* what;
  std::string bytes;
  bool sets;
};

// Each case must hold for the scanner and the emulator alike: for example, a CAN cancels a
// half-read sequence and a second ESC starts one over, so neither of those cases sets the mode.
const Case kCases[] = {
    {"the set alone", "\x1b[?2026h", true},
    {"within a list", "\x1b[?1049;2026h", true},
    {"first of a list", "\x1b[?2026;25h", true},
    {"amid text", "before\x1b[?2026hafter", true},
    {"a leading zero", "\x1b[?02026h", true},
    {"a control inside the sequence", "\x1b[?20\n26h", true},
    {"ESC again before the sequence", "\x1b\x1b[?2026h", true},
    {"after an unfinished title", "\x1b]0;title\x1b[?2026h", true},
    {"passed through a tmux string", "\x1bPtmux;\x1b\x1b[?2026h\x1b\\", true},
    {"a dated log line", "2026-12-16 INFO started\r\n", false},
    {"a title naming the year", "\x1b]0;report 2026\a", false},
    {"the reset", "\x1b[?2026l", false},
    {"a query of the mode", "\x1b[?2026$p", false},
    {"not private", "\x1b[2026h", false},
    {"another prefix", "\x1b[>2026h", false},
    {"a larger number", "\x1b[?20260h", false},
    {"a number that saturates", "\x1b[?99999999999999992026h", false},
    {"other modes", "\x1b[?1049;25h", false},
    {"cancelled by CAN", "\x1b[?20\x18"
                         "26h",
     false},
    {"started over by ESC", "\x1b[?20\x1b[?26h", false},
};

// A new scanner for each call, so no state carries over from an earlier case.
bool scan_whole(std::string_view bytes) {
  SyncRequestScanner scanner;
  return scanner.sets_sync_output(bytes);
}

TEST(SyncRequestScan, AgreesWithTheEmulator) {
  for (const Case& c : kCases) {
    EXPECT_EQ(scan_whole(c.bytes), c.sets) << c.what;
    // A new terminal for each case; only the mode it ends in is compared, and feed's result is
    // ignored.
    Terminal terminal = Terminal::create(80, 24, QueryColors{});
    (void)terminal.feed(c.bytes);
    EXPECT_EQ(terminal.screen.modes.sync_output, c.sets) << c.what;
  }
}

TEST(SyncRequestScan, SplitAtEveryByteCountsInTheChunkThatCompletesIt) {
  for (const Case& c : kCases) {
    // The cut runs from 0 through size(), so the cases with an empty head and an empty tail are
    // both covered.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      SyncRequestScanner scanner;
      const bool head = scanner.sets_sync_output(std::string_view(c.bytes).substr(0, cut));
      const bool tail = scanner.sets_sync_output(std::string_view(c.bytes).substr(cut));
      EXPECT_EQ(head || tail, c.sets) << c.what << " cut at " << cut;
      // Before the final byte nothing is complete yet.
      EXPECT_FALSE(head && tail) << c.what << " cut at " << cut;
    }
    SyncRequestScanner bytewise;
    bool any = false;
    // The call sits to the left of `|| any` so that it runs for every byte even after a set has
    // been seen; with the operands reversed, short-circuiting would stop feeding the scanner.
    for (const char byte : c.bytes) any = bytewise.sets_sync_output(std::string_view(&byte, 1)) || any;
    EXPECT_EQ(any, c.sets) << c.what << " byte by byte";
  }
}

TEST(SyncRequestScan, KeepsItsPlaceAcrossChunks) {
  SyncRequestScanner scanner;
  EXPECT_FALSE(scanner.sets_sync_output("2026-12-16 INFO \x1b[?10"));
  // "\x1b[?10" joined with "49;20" and "26h" makes ?1049;2026h, which completes in this chunk; the
  // plain " 2026" that follows adds nothing.
  EXPECT_TRUE(scanner.sets_sync_output("49;20"
                                       "26h 2026"));
  // The date's 2026 is plain text, and the sequence left open here is ended by "l", a reset, so
  // neither of these two calls reports.
  EXPECT_FALSE(scanner.sets_sync_output("2026-12-16 INFO \x1b[?2026"));
  EXPECT_FALSE(scanner.sets_sync_output("l"));
  EXPECT_TRUE(scanner.sets_sync_output("\x1b[?2026h"));
}

}  // namespace
}  // namespace quenlar
