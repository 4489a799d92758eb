// Operating system commands: what each payload does to the Screen's fields,
// events, replies, clipboard and relay queues.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/bytes.hpp"
#include "osc_test_support.hpp"
#include "vt/tests/screen_test_support.hpp"
#include "vt/src/screen/osc/osc.hpp"
#include "vt/src/screen/osc/shell_state.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {
namespace {

using testing::escape_bytes;
using testing::event;
using testing::run_osc;
using testing::shell_state;
using testing::terminal_screen;
using Fields = ShellIntegration;

// One table row: the OSC text and its terminator, an optional change to the fresh screen, and
// every expected output. Defaults mean empty queues and unchanged fields, so a row spells out only
// what its payload should produce.
struct OscCase {
  std::string osc;  // number, ";" and payload, as the parser collected it
  // true runs the sequence as ended by BEL, false as ended by ST; replies and relay entries echo
  // this choice, as the colour and notification rows show.
  bool bel = true;
  // Runs before the queues are cleared, so anything the setup itself queues is not counted against
  // the row.
  void (*setup)(Screen&) = nullptr;
  // Applied to a copy of the screen's fields taken after setup, so the lambda states only the
  // change the payload makes.
  void (*fields)(Fields&) = nullptr;  // the expected change; none: unchanged
  std::string replies = {};
  std::vector<OscRelayEntry> relays = {};
  std::vector<TerminalEvent> events = {};
  std::vector<ClipboardItem> clips = {};
};

// Each row gets its own freshly built screen, so no state from one row can reach the next.
void run_table(const std::vector<OscCase>& cases) {
  for (const OscCase& c : cases) {
    Screen s = terminal_screen();
    if (c.setup) c.setup(s);
    // The queues are cleared after setup and before the payload. Without this, output produced
    // while preparing the screen would be compared as if the payload had made it.
    s.queues = Queues{};
    // The expected fields start from the state after setup. A row whose payload must leave the
    // fields alone can then omit fields entirely.
    Fields want = s.integration;
    if (c.fields) c.fields(want);
    run_osc(s, c.osc, c.bel);
    // The label holds the escaped payload and terminator, so a failing row can be found even when
    // the payload is thousands of bytes or contains control bytes.
    const std::string label = escape_bytes(c.osc) + (c.bel ? " BEL" : " ST");
    EXPECT_EQ(s.integration, want) << label;
    // Both sides are compared in escaped form, so a mismatch in ESC, BEL or ST bytes prints
    // readably.
    EXPECT_EQ(escape_bytes(s.queues.replies), escape_bytes(c.replies)) << label;
    EXPECT_EQ(s.queues.relay_queue, c.relays) << label;
    EXPECT_EQ(s.queues.events, c.events) << label;
    EXPECT_EQ(s.queues.clipboard_queue, c.clips) << label;
    // Every payload, whether handled, refused or unknown, must leave the parser's OSC buffer
    // empty. Otherwise leftover bytes could join the next sequence.
    EXPECT_TRUE(s.parser.osc_buffer.empty()) << label;
  }
}

// OSC 0 sets title and icon name, 2 sets the title only, and 1 depends on the osc1_icon_only
// feature. Only a title change emits a Title event. Everything after the first ";" is the payload,
// so "a;b" is kept whole, and "2" without a separator clears the title.
TEST(Osc, TitlesAndUnknownNumbers) {
  // 4096 bytes is the longest title taken whole. The row with one more byte expects no change and
  // no event at all, not a truncated title.
  const std::string long_title(4096, 't');
  run_table({
      {.osc = "0;abc", .fields = [](Fields& f) { f.title = f.icon_name = "abc"; },
       .events = {event(TerminalEvent::Title{"abc"})}},
      {.osc = "2;abc", .bel = false, .fields = [](Fields& f) { f.title = "abc"; },
       .events = {event(TerminalEvent::Title{"abc"})}},
      // The host terminal has OSC 1 set the icon name only.
      {.osc = "1;abc", .fields = [](Fields& f) { f.icon_name = "abc"; }},
      {.osc = "1;abc", .setup = [](Screen& s) { s.features.osc1_icon_only = false; },
       .fields = [](Fields& f) { f.title = f.icon_name = "abc"; }, .events = {event(TerminalEvent::Title{"abc"})}},
      {.osc = "2;" + long_title, .fields = [](Fields& f) { f.title = std::string(4096, 't'); },
       .events = {event(TerminalEvent::Title{long_title})}},
      {.osc = "2;" + long_title + "t"},
      {.osc = "2", .fields = [](Fields& f) { f.title.clear(); }, .events = {event(TerminalEvent::Title{""})}},
      {.osc = "2;a;b", .fields = [](Fields& f) { f.title = "a;b"; }, .events = {event(TerminalEvent::Title{"a;b"})}},
      // Numbers match as exact strings.
      {.osc = "02;abc"},
      {.osc = " 2;abc"},
      {.osc = "3;abc"},
      {.osc = ""},
      {.osc = ";abc"},
  });
}

// Each reply repeats the index text as it was sent ("01" stays "01") and ends with the request's
// own terminator. Several queries in one request give one reply each, concatenated in order.
TEST(Osc, ColourQueriesEndWithTheRequestsTerminator) {
  // Index 200 worked through the cube formula below: 200 − 16 = 184 gives digits 5, 0, 4, so the
  // levels are 255, 0, 215, sent as ffff/0000/d7d7.
  run_table({
      {.osc = "4;1;?", .replies = "\x1b]4;1;rgb:8080/0000/0000\a"},
      {.osc = "4;1;?;200;?", .bel = false,
       .replies = "\x1b]4;1;rgb:8080/0000/0000\x1b\\\x1b]4;200;rgb:ffff/0000/d7d7\x1b\\"},
      {.osc = "4;01;?", .replies = "\x1b]4;01;rgb:8080/0000/0000\a"},
      {.osc = "4;255;?", .replies = "\x1b]4;255;rgb:eeee/eeee/eeee\a"},
      // A pair that sets a colour is not answered; the next query still is.
      {.osc = "4;1;red;2;?", .replies = "\x1b]4;2;rgb:0000/8080/0000\a"},
      // A last index without a colour is dropped.
      {.osc = "4;1;?;2"
       , .replies = "\x1b]4;1;rgb:8080/0000/0000\a"},
      {.osc = "4;1"},
      {.osc = "4;1;"},
      // Extended colours need the identity the host terminal sets.
      {.osc = "4;16;?", .setup = [](Screen& s) { s.identity.reset(); }},
      {.osc = "4;15;?", .setup = [](Screen& s) { s.identity.reset(); },
       .replies = "\x1b]4;15;rgb:ffff/ffff/ffff\a"},
      {.osc = "10;?", .replies = "\x1b]10;rgb:e6e6/e6e6/e6e6\a"},
      {.osc = "11;?", .bel = false, .replies = "\x1b]11;rgb:0000/0000/0000\x1b\\"},
      {.osc = "12;x?y", .replies = "\x1b]12;rgb:3939/d3d3/5353\a"},
      {.osc = "11;rgb:ff/ff/ff"},
  });
}

// Index texts that are not a plain number of at most 255 would be typed into
// the shell as part of the answer: they get none.
TEST(Osc, PaletteIndexMustBeAPlainNumber) {
  // Signs, blanks, embedded CR, trailing junk, values past 255 and non-ASCII bytes all get no
  // answer. "0001" is refused here, although "01" is answered in the previous test.
  for (const std::string index : {"-1", "-0", "256", "0001", "", " 1", "1 ", "+1", "1\r", "1\rrm -rf ~\r", "1x",
                                  "999", "\xd9\xa1"}) {
    // A fresh screen for each index makes an empty reply mean that this index alone was refused.
    Screen s = terminal_screen();
    run_osc(s, "4;" + index + ";?");
    // An empty expected reply also rules out partial output, such as a reply header written before
    // the index was rejected.
    EXPECT_EQ(escape_bytes(s.queues.replies), "") << escape_bytes(index);
  }
}

// Every index against the standard 256-colour formulas: the cube level of step n is
// 0 for n = 0 and 55 + 40 n otherwise; grey n is 8 + 10 n.
TEST(Osc, PaletteMatchesTheStandard256ColourFormulas) {
  // One screen serves all 256 queries, so the replies are cleared before each query and each check
  // sees exactly one reply.
  Screen s = terminal_screen();
  for (int i = 0; i < 256; ++i) {
    s.queues.replies.clear();
    run_osc(s, "4;" + std::to_string(i) + ";?");
    std::uint32_t r = 0, g = 0, b = 0;
    // Indices 0 to 15 come from the screen's own palette table rather than a formula, so the
    // expected bytes are read from that table as packed 0xRRGGBB.
    if (i < 16) {
      const std::uint32_t c = s.colors.palette[static_cast<std::size_t>(i)];
      r = c >> 16;
      g = (c >> 8) & 0xFF;
      b = c & 0xFF;
    } else if (i < 232) {
      const auto level = [](int n) { return n == 0 ? 0u : static_cast<std::uint32_t>(55 + 40 * n); };
      r = level((i - 16) / 36);
      g = level((i - 16) / 6 % 6);
      b = level((i - 16) % 6);
    } else {
      // Indices 232 to 255 are greys. For i = 255: 8 + 10 × 23 = 238 = 0xee, which matches the
      // eeee reply expected in the colour query test.
      r = g = b = static_cast<std::uint32_t>(8 + 10 * (i - 232));
    }
    // 64 bytes covers the longest reply, which has a three-digit index and three four-digit
    // channels, with room to spare.
    char want[64];
    // Each 8-bit channel is printed twice to form the 16-bit rgb: notation; for example, 0xd7
    // becomes d7d7.
    std::snprintf(want, sizeof want, "\x1b]4;%d;rgb:%02x%02x/%02x%02x/%02x%02x\a", i, r, r, g, g, b, b);
    EXPECT_EQ(escape_bytes(s.queues.replies), escape_bytes(want)) << i;
  }
}

// Only a path after the host part is kept as cwd. The full URI is stored as it was sent. An event
// is emitted only when cwd actually changes.
TEST(Osc, WorkingDirectoryUri) {
  // A 4096-byte path is accepted, and the row with one more byte expects nothing stored and no
  // event.
  const std::string at_limit = "/" + std::string(4095, 'a');
  run_table({
      {.osc = "7;file://host/tmp/a%20b",
       .fields = [](Fields& f) {
         // %20 is decoded for the file scheme, and the host "host" is dropped from cwd.
         f.cwd = "/tmp/a b";
         f.osc7_uri = "file://host/tmp/a%20b";
       },
       .events = {shell_state("", "/tmp/a b", "", 0, false, false)}},
      {.osc = "7;file:///%41%6a%zz%4",
       .fields = [](Fields& f) {
         // Valid escapes decode (%41 to A, %6a to j), while %zz and the truncated %4 are kept as
         // literal text rather than rejecting the URI.
         f.cwd = "/Aj%zz%4";
         f.osc7_uri = "file:///%41%6a%zz%4";
       },
       .events = {shell_state("", "/Aj%zz%4", "", 0, false, false)}},
      // A decoded byte that is not UTF-8 is read as U+FFFD.
      {.osc = "7;file://h/%FF",
       .fields = [](Fields& f) {
         // The decoded byte is checked as UTF-8 after percent-decoding. The path therefore holds
         // the replacement character, not the raw byte.
         f.cwd = "/\xEF\xBF\xBD";
         f.osc7_uri = "file://h/%FF";
       },
       .events = {shell_state("", "/\xEF\xBF\xBD", "", 0, false, false)}},
      {.osc = "7;kitty-shell-cwd://h/a%20b",
       .fields = [](Fields& f) {
         // This scheme takes the path without percent-decoding, so %20 stays literal.
         f.cwd = "/a%20b";
         f.osc7_uri = "kitty-shell-cwd://h/a%20b";
       },
       .events = {shell_state("", "/a%20b", "", 0, false, false)}},
      // The same directory again stores the URI without a new event.
      {.osc = "7;file://other/x", .setup = [](Screen& s) { s.integration.cwd = "/x"; },
       .fields = [](Fields& f) { f.osc7_uri = "file://other/x"; }},
      {.osc = "7;", .setup = [](Screen& s) {
         s.integration.cwd = "/x";
         s.integration.osc7_uri = "file:///x";
       },
       .fields = [](Fields& f) { f.cwd = f.osc7_uri = ""; }, .events = {shell_state("", "", "", 0, false, false)}},
      {.osc = "7;file://host"},
      {.osc = "7;file:/"},
      {.osc = "7;http://h/x"},
      {.osc = "7;kitty-shell-cwd:/"},
      {.osc = "7;file://h" + at_limit,
       .fields = [](Fields& f) {
         // The host part "h" is absent from cwd but kept in the stored URI.
         f.cwd = "/" + std::string(4095, 'a');
         f.osc7_uri = "file://h/" + std::string(4095, 'a');
       },
       .events = {shell_state("", at_limit, "", 0, false, false)}},
      {.osc = "7;file://h" + at_limit + "a"},
  });
}

// Plain OSC 9 text is relayed raw with its number and terminator and also raised as a
// Notification. Subcommands 4 and 9 are routed to progress and cwd. An empty OSC 9 produces
// nothing, even though the parser classes it as Notify.
TEST(Osc, Notifications) {
  // In the 777 rows, the raw payload is relayed, while the event trims title and body and joins
  // them with ": ". When one part is blank only the other is used, and when both are blank there
  // is no event. The row with non-ASCII bytes around "B" expects just "B", so those bytes count as
  // blank there.
  run_table({
      {.osc = "9;hello", .relays = {{"hello", 9, true}}, .events = {event(TerminalEvent::Notification{"hello"})}},
      {.osc = "9;hello", .bel = false, .relays = {{"hello", 9, false}},
       .events = {event(TerminalEvent::Notification{"hello"})}},
      {.osc = "9;4;1;50", .fields = [](Fields& f) { f.progress = ProgressUpdate{1, 50}; }},
      {.osc = "9;4;0", .setup = [](Screen& s) { s.integration.progress = ProgressUpdate{2, 7}; },
       .fields = [](Fields& f) { f.progress.reset(); }},
      {.osc = "9;9;\"/tmp\"", .fields = [](Fields& f) { f.cwd = "/tmp"; },
       .events = {shell_state("", "/tmp", "", 0, false, false)}},
      {.osc = "9;12;x"},
      {.osc = "9;"},
      {.osc = "9"},
      // Relaying is the host terminal's choice.
      {.osc = "9;hi", .setup = [](Screen& s) { s.features.osc_relay = false; },
       .events = {event(TerminalEvent::Notification{"hi"})}},
      {.osc = "777;notify; Build ;done ", .relays = {{"notify; Build ;done ", 777, true}},
       .events = {event(TerminalEvent::Notification{"Build: done"})}},
      {.osc = "777;notify;T", .relays = {{"notify;T", 777, true}},
       .events = {event(TerminalEvent::Notification{"T"})}},
      {.osc = "777;notify;\xE2\x80\x83;B\xC2\xA0", .relays = {{"notify;\xE2\x80\x83;B\xC2\xA0", 777, true}},
       .events = {event(TerminalEvent::Notification{"B"})}},
      {.osc = "777;notify; ; ", .bel = false, .relays = {{"notify; ; ", 777, false}}},
      {.osc = "777;notify"},
      {.osc = "777;other;x"},
  });
}

// The parser is tested alone here. A valid "4;" state gives Progress. Its percent is read from
// leading digits, with leading zeros allowed, clamped to 100, and dropped for states 0 and 3. "9;"
// gives SetCwd, with quotes stripped only when they both open and close the path. Other listed
// numbers give Ignore, but bare "1", "2" and "9", and "10;4", fall back to Notify.
TEST(Osc, ParseOsc9) {
  using Kind = Osc9Action::Kind;
  // Each case pairs a payload with the whole expected action, so path and progress are checked
  // even for kinds that do not use them.
  const struct {
    std::string_view payload;
    Osc9Action want;
  } cases[] = {
      {"", {Kind::Notify, {}, {}}},
      {"hello", {Kind::Notify, {}, {}}},
      {"0", {Kind::Notify, {}, {}}},
      {"01;x", {Kind::Notify, {}, {}}},
      {"4", {Kind::Notify, {}, {}}},
      {"4;", {Kind::Notify, {}, {}}},
      {"4;5", {Kind::Notify, {}, {}}},
      {"9", {Kind::Notify, {}, {}}},
      {"9x", {Kind::Notify, {}, {}}},
      {"10;4", {Kind::Notify, {}, {}}},
      {"10;11", {Kind::Notify, {}, {}}},
      {"4;0", {Kind::Progress, {}, {0, {}}}},
      {"4;0;50", {Kind::Progress, {}, {0, {}}}},
      {"4;1", {Kind::Progress, {}, {1, {}}}},
      {"4;1;50", {Kind::Progress, {}, {1, 50}}},
      {"4;1;0050", {Kind::Progress, {}, {1, 50}}},
      {"4;1;1000", {Kind::Progress, {}, {1, 100}}},
      {"4;1;00000000000099", {Kind::Progress, {}, {1, 99}}},
      {"4;1;101", {Kind::Progress, {}, {1, 100}}},
      {"4;2;000", {Kind::Progress, {}, {2, 0}}},
      {"4;4;7x", {Kind::Progress, {}, {4, 7}}},
      {"4;1;x", {Kind::Progress, {}, {1, {}}}},
      {"4;1x50", {Kind::Progress, {}, {1, {}}}},
      {"4;3;50", {Kind::Progress, {}, {3, {}}}},
      {"9;/a b", {Kind::SetCwd, "/a b", {}}},
      {"9;\"/a b\"", {Kind::SetCwd, "/a b", {}}},
      {"9;\"\"", {Kind::SetCwd, "", {}}},
      {"9;\"", {Kind::SetCwd, "\"", {}}},
      {"9;\"a", {Kind::SetCwd, "\"a", {}}},
      {"9;", {Kind::SetCwd, "", {}}},
      {"10", {Kind::Ignore, {}, {}}},
      {"10;0", {Kind::Ignore, {}, {}}},
      {"10;3", {Kind::Ignore, {}, {}}},
      {"11;", {Kind::Ignore, {}, {}}},
      {"12", {Kind::Ignore, {}, {}}},
      {"123", {Kind::Ignore, {}, {}}},
      {"1;x", {Kind::Ignore, {}, {}}},
      {"5", {Kind::Ignore, {}, {}}},
      {"5x", {Kind::Ignore, {}, {}}},
      {"2;", {Kind::Ignore, {}, {}}},
      {"3;x", {Kind::Ignore, {}, {}}},
      {"6;x", {Kind::Ignore, {}, {}}},
      {"7;x", {Kind::Ignore, {}, {}}},
      {"8;x", {Kind::Ignore, {}, {}}},
      {"1", {Kind::Notify, {}, {}}},
      {"2", {Kind::Notify, {}, {}}},
  };
  for (const auto& c : cases) {
    const Osc9Action got = parse_osc9(c.payload);
    // Kind is compared as int so that gtest can print it when the values differ.
    EXPECT_EQ(static_cast<int>(got.kind), static_cast<int>(c.want.kind)) << c.payload;
    EXPECT_EQ(got.path, c.want.path) << c.payload;
    EXPECT_EQ(got.progress, c.want.progress) << c.payload;
  }
}

// All steps share one screen, because an event depends on the previous state. The first clear
// emits nothing, a repeated {1, 50} emits nothing, and a missing percent is reported as −1.
TEST(Osc, ProgressEventsOnlyWhenAskedForAndOnlyOnChange) {
  Screen s = terminal_screen();
  // Progress events are emitted only with this feature enabled. The notification test, which
  // leaves it unset, expects none for 9;4.
  s.features.status_events = true;
  const struct {
    ProgressUpdate update;
    std::vector<TerminalEvent> events;
  } steps[] = {
      {{0, {}}, {}},
      {{1, 50}, {event(TerminalEvent::Progress{1, 50})}},
      {{1, 50}, {}},
      {{1, {}}, {event(TerminalEvent::Progress{1, -1})}},
      {{3, {}}, {event(TerminalEvent::Progress{3, -1})}},
      {{0, {}}, {event(TerminalEvent::Progress{0, -1})}},
      {{0, {}}, {}},
  };
  for (const auto& step : steps) {
    // Events are cleared per step so each expectation covers only that step's change.
    s.queues.events.clear();
    s.set_progress(step.update);
    EXPECT_EQ(s.queues.events, step.events) << int{step.update.state};
    // State 0 removes the stored progress instead of storing a zero state.
    if (step.update.state == 0) EXPECT_FALSE(s.integration.progress.has_value());
    else EXPECT_EQ(s.integration.progress, step.update);
  }
}

// The clipboard queue holds the selection text and the raw base64 as sent, while the event carries
// the decoded text. A single field after 52 is taken as data with an empty selection. Data that is
// not UTF-8 is reported with the replacement character.
TEST(Osc, ClipboardWrites) {
  // The decoded form of "Zm9v", shared by every row whose data decodes to it.
  const auto foo = event(TerminalEvent::Clipboard{"foo"});
  run_table({
      {.osc = "52;c;Zm9v", .events = {foo}, .clips = {{"c", "Zm9v"}}},
      {.osc = "52;pqs01234567;Zm9v", .events = {foo}, .clips = {{"pqs01234567", "Zm9v"}}},
      {.osc = "52;;Zm9v", .events = {foo}, .clips = {{"", "Zm9v"}}},
      {.osc = "52;Zm9v", .events = {foo}, .clips = {{"", "Zm9v"}}},
      // The decoder's leniency: padding, data after "=", blanks.
      {.osc = "52;c;Zm8=", .events = {event(TerminalEvent::Clipboard{"fo"})}, .clips = {{"c", "Zm8="}}},
      {.osc = "52;c;Zm9v=!!", .events = {foo}, .clips = {{"c", "Zm9v=!!"}}},
      {.osc = "52;c;Zm 9v", .events = {foo}, .clips = {{"c", "Zm 9v"}}},
      {.osc = "52;c;/w==", .events = {event(TerminalEvent::Clipboard{"\xEF\xBF\xBD"})}, .clips = {{"c", "/w=="}}},
      // Selections outside c p q s 0-7 are decoded but not written.
      {.osc = "52;x;Zm9v", .events = {foo}},
      {.osc = "52;c8;Zm9v", .events = {foo}},
      {.osc = "52;c;Zm9v", .setup = [](Screen& s) { s.features.clipboard_writes = false; }, .events = {foo}},
      // White space the decoder passes over would be a control character in
      // the relayed write: the write is refused, the decoded data reported.
      {.osc = "52;c;Zm9v\n", .events = {foo}},
      {.osc = "52;c;Zm\r\n9v", .events = {foo}},
      {.osc = "52;c;Zm\t9v", .events = {foo}},
      // Reads are never answered; data that decodes to nothing is dropped.
      {.osc = "52;c;?"},
      {.osc = "52;c;"},
      {.osc = "52;c;Z"},
      {.osc = "52;c;="},
      {.osc = "52;c;Zm9v!"},
      {.osc = "52"},
  });
}

// The steps run in order on one screen, and each depends on the state the one before left.
// CommandFinished comes only for a D that follows C. D without a number gives −1, and
// "4294967297x" gives 1, the value modulo 2^32. An E whose line is noise is not stored, yet it
// still ends a running command, which is why that step reports a state.
TEST(Osc, ShellMarksKeepTheCommandState) {
  Screen s = terminal_screen();
  const struct {
    std::string osc;
    std::vector<TerminalEvent> events;
    std::string command;
    std::int32_t exit_code;
    bool running;
  } steps[] = {
      {"133;A", {}, "", 0, false},
      {"133;E;make test", {shell_state("make test", "", "", 0, false, true)}, "make test", 0, false},
      {"133;C", {shell_state("make test", "", "", 0, true, true)}, "make test", 0, true},
      {"133;C", {}, "make test", 0, true},
      {"133;D;2",
       {shell_state("make test", "", "", 2, false, true), event(TerminalEvent::CommandFinished{"make test", 2})},
       "make test", 2, false},
      // Without a running command there is no CommandFinished.
      {"133;D;-1", {shell_state("make test", "", "", -1, false, true)}, "make test", -1, false},
      {"133;D", {shell_state("make test", "", "", -1, false, true)}, "make test", -1, false},
      {"133;D;4294967297x", {shell_state("make test", "", "", 1, false, true)}, "make test", 1, false},
      {"133;D;x", {shell_state("make test", "", "", 0, false, true)}, "make test", 0, false},
      // Lines the integration scripts run are not stored.
      {"633;E;__tp_precmd", {}, "make test", 0, false},
      {"633;C", {shell_state("make test", "", "", 0, true, true)}, "make test", 0, true},
      {"633;E;printf '\\e]133;A'", {shell_state("make test", "", "", 0, false, true)}, "make test", 0, false},
      {"133;E;a\tb", {shell_state("a\tb", "", "", 0, false, true)}, "a\tb", 0, false},
      {"133;B", {}, "a\tb", 0, false},
      {"133;Dx", {shell_state("a\tb", "", "", 0, false, true)}, "a\tb", 0, false},
  };
  // Events are cleared per step, while fields carry over. prompt_seen stays true from the first
  // 133;A onward.
  for (const auto& step : steps) {
    s.queues.events.clear();
    run_osc(s, step.osc);
    EXPECT_EQ(s.queues.events, step.events) << escape_bytes(step.osc);
    EXPECT_EQ(s.integration.command, step.command) << escape_bytes(step.osc);
    EXPECT_EQ(s.integration.exit_code, step.exit_code) << escape_bytes(step.osc);
    EXPECT_EQ(s.integration.command_running, step.running) << escape_bytes(step.osc);
    EXPECT_TRUE(s.integration.prompt_seen) << escape_bytes(step.osc);
  }
}

// Only 133 is relayed, with the text after "133;" passed on even for an unknown letter. The rows
// for 633, "133;" and bare "133" set no prompt_seen, and those 633 rows relay nothing.
TEST(Osc, ShellMarksRelayOnly133) {
  run_table({
      {.osc = "133;A", .fields = [](Fields& f) { f.prompt_seen = true; }, .relays = {{"A", 133, true}}},
      {.osc = "133;", .bel = false, .relays = {{"", 133, false}}},
      {.osc = "133", .relays = {{"", 133, true}}},
      {.osc = "133;Z;x", .fields = [](Fields& f) { f.prompt_seen = true; }, .relays = {{"Z;x", 133, true}}},
      {.osc = "633;A", .fields = [](Fields& f) { f.prompt_seen = true; }},
      {.osc = "633;"},
  });
}

// Property values run to the end of the arguments rather than stopping at ";". A payload
// containing Reveal=1 also emits a Bastion event with the shell and any Bastion value. Cwd here
// keeps the 4096-byte limit, and 133 still relays a refused value.
TEST(Osc, ShellProperties) {
  const std::string cwd_at_limit(4096, 'd');
  // The P;Cwd rows below accept exactly 4096 bytes and refuse 4097.
  run_table({
      {.osc = "133;P;Cwd=/home/u",
       .fields = [](Fields& f) {
         f.prompt_seen = true;
         f.cwd = "/home/u";
       },
       .relays = {{"P;Cwd=/home/u", 133, true}}, .events = {shell_state("", "/home/u", "", 0, false, true)}},
      {.osc = "633;P;Shell=zsh",
       .fields = [](Fields& f) {
         f.prompt_seen = true;
         f.shell = "zsh";
       },
       .events = {shell_state("", "", "zsh", 0, false, true)}},
      // Each value runs to the end of the arguments.
      {.osc = "633;P;Shell=bash;Reveal=1",
       .fields = [](Fields& f) {
         f.prompt_seen = true;
         f.shell = "bash;Reveal=1";
       },
       .events = {shell_state("", "", "bash;Reveal=1", 0, false, true),
                  event(TerminalEvent::Bastion{"bash;Reveal=1", ""})}},
      {.osc = "633;P;Reveal=1;Bastion=b1;x", .setup = [](Screen& s) { s.integration.shell = "pwsh"; },
       .fields = [](Fields& f) { f.prompt_seen = true; }, .events = {event(TerminalEvent::Bastion{"pwsh", "b1"})}},
      {.osc = "633;P;Other=1", .fields = [](Fields& f) { f.prompt_seen = true; }},
      {.osc = "633;P;Cwd=" + cwd_at_limit,
       .fields = [](Fields& f) {
         f.prompt_seen = true;
         f.cwd = std::string(4096, 'd');
       },
       .events = {shell_state("", cwd_at_limit, "", 0, false, true)}},
      // A directory over the limit is refused here as everywhere else.
      {.osc = "633;P;Cwd=" + cwd_at_limit + "d", .fields = [](Fields& f) { f.prompt_seen = true; }},
      {.osc = "133;P;Cwd=" + cwd_at_limit + "d", .fields = [](Fields& f) { f.prompt_seen = true; },
       .relays = {{"P;Cwd=" + cwd_at_limit + "d", 133, true}}},
  });
}

// Command lines with control characters other than TAB count as noise, as do shell version probes,
// the listed "__t" helper names, escape-sequence printf text and lines naming 133, 633 or
// Reveal=1. Near misses such as a truncated variable name, bare "__ti", or the clear-screen forms
// not listed stay as user commands.
TEST(Osc, ShellIntegrationNoise) {
  const struct {
    std::string text;
    bool noise;
  } cases[] = {
      {"ls -la", false},
      {"", false},
      {"a\tb", false},
      {"a\nb", true},
      {"a\x01", true},
      {"[ -n \"$BASH_VERSION\" ]", true},
      {"-n \"$ZSH_VERSION", true},
      {"-n \"$FISH_VERSION", true},
      {"-n \"$BASH_VERSIO", false},
      {"-n $BASH_VERSION", false},
      {"x__tpy", true},
      {"__tc", true},
      {"__to", true},
      {"__tq", true},
      {"__ti_x", true},
      {"__ti", false},
      {"export COLORTERM=${COLORTERM:-x}", true},
      {"echo ]133;A", true},
      {"echo ]633;A", true},
      {"Reveal=1", true},
      {"printf \\033]", true},
      {"printf \\x1b]", true},
      {"printf \\e]", true},
      {"printf \\033[2J", true},
      {"printf \\033[3J", true},
      {"printf \\033[1J", false},
      {"printf \\e[2J", false},
  };
  // Each text is checked alone, outside any screen, so the expectation covers only the classifier.
  for (const auto& c : cases) EXPECT_EQ(is_shell_integration_noise(c.text), c.noise) << escape_bytes(c.text);
}

// Payloads that reach the client raw never carry a control character that
// the client's terminal would act on: C0 controls, DEL, or C1 controls in
// their UTF-8 form.
TEST(Osc, ControlCharactersAreNeitherStoredNorRelayed) {
  // C0 controls, TAB, DEL and two C1 controls in UTF-8 form are each appended to every
  // text-carrying payload. None may be stored, relayed or raised as an event, though 133;A still
  // marks the prompt.
  for (const std::string bad : {"\x01", "\n", "\t", "\x7f", "\xc2\x9b", "\xc2\x80"}) {
    const std::string label = escape_bytes(bad);
    // A fresh table per control byte keeps the label of a failure tied to the byte that caused it.
    run_table({
        {.osc = "0;a" + bad},
        {.osc = "2;a" + bad},
        {.osc = "1;a" + bad},
        {.osc = "7;file://h/a" + bad},
        {.osc = "9;a" + bad},
        {.osc = "777;notify;t;a" + bad},
        {.osc = "133;A" + bad, .fields = [](Fields& f) { f.prompt_seen = true; }},
        {.osc = "7501;id=a:state=idle:x=" + bad},
    });
  }
  // A TAB stays allowed in a command line.
  run_table({
      {.osc = "133;E;a\tb",
       .fields = [](Fields& f) {
         // A command line is the one place a TAB passes: it is stored, relayed and reported, while
         // LF in the same position is refused.
         f.prompt_seen = true;
         f.command = "a\tb";
       },
       .relays = {{"E;a\tb", 133, true}}, .events = {shell_state("a\tb", "", "", 0, false, true)}},
      {.osc = "133;E;a\nb", .fields = [](Fields& f) { f.prompt_seen = true; }},
      // Other non-ASCII text passes.
      {.osc = "2;caf\xc3\xa9 \xc2\xa0\xe2\x80\x99", .fields = [](Fields& f) { f.title = "caf\xc3\xa9 \xc2\xa0\xe2\x80\x99"; },
       .events = {event(TerminalEvent::Title{"caf\xc3\xa9 \xc2\xa0\xe2\x80\x99"})}},
  });
}

// A byte that is ill-formed UTF-8 is replaced, not refused, so the title is still set.
TEST(Osc, InvalidUtf8IsReadAsReplacementCharacters) {
  run_table({
      {.osc = "2;a\xff", .fields = [](Fields& f) { f.title = "a\xEF\xBF\xBD"; },
       .events = {event(TerminalEvent::Title{"a\xEF\xBF\xBD"})}},
  });
}

// pen_link starts at 7 so each case must overwrite it. Only the first id= counts, and it is
// dropped when link_ids is off. A ";" inside the URI is kept. URIs up to 2083 bytes and ids up to
// 250 bytes are taken. A longer one, or a control character, clears the pen.
TEST(Osc, Hyperlinks) {
  const struct {
    std::string osc;
    bool link_ids;
    // An empty expected uri means pen_link must be 0 and the link table must stay empty.
    std::string id, uri;  // the link expected; an empty uri: pen_link 0
  } cases[] = {
      {"8;id=x;u", true, "x", "u"},
      {"8;a=1:id=x:id=y;u", true, "x", "u"},
      {"8;id=x;u", false, "", "u"},
      {"8;;http://h/a;b", true, "", "http://h/a;b"},
      {"8;;", true, "", ""},
      {"8", true, "", ""},
      {"8;;" + std::string(2083, 'u'), true, "", std::string(2083, 'u')},
      {"8;;" + std::string(2084, 'u'), true, "", ""},
      {"8;id=" + std::string(250, 'i') + ";u", true, std::string(250, 'i'), "u"},
      {"8;id=" + std::string(251, 'i') + ";u", true, "", ""},
      {"8;;u\x01", true, "", ""},
      {"8;id=\xc2\x9b;u", true, "", ""},
  };
  for (const auto& c : cases) {
    Screen s = terminal_screen();
    s.features.link_ids = c.link_ids;
    s.cursor.pen_link = 7;
    run_osc(s, c.osc);
    // Interning the expected pair again returns the id already assigned.
    const std::uint32_t want = c.uri.empty() ? 0 : s.intern_hyperlink(c.id, c.uri);
    EXPECT_EQ(s.cursor.pen_link, want) << escape_bytes(c.osc.substr(0, 40));
    // The size check comes after intern_hyperlink, so it also proves that the interning reused the
    // same entry instead of adding one. For a refused link it proves that no entry was left
    // behind.
    EXPECT_EQ(s.tables.links.uris.size(), c.uri.empty() ? 0u : 1u) << escape_bytes(c.osc.substr(0, 40));
  }
}

// Seeded random payloads after every known number: nothing crashes, and no
// relayed or stored text that reaches the client carries a control character.
TEST(Osc, RandomPayloadsKeepTheRelayClean) {
  // Numbers whose payloads are fuzzed; 7501 also appears in the control-character and parser
  // tests.
  static constexpr std::string_view kNumbers[] = {"0", "1", "2", "4", "7", "8", "9", "10", "52", "133", "633",
                                                  "777", "7501"};
  // Pieces mix separators, subcommand and key prefixes, partial escapes, TAB, LF, C0 and C1
  // controls and an ill-formed byte, so random joins reach the refusal paths.
  static constexpr std::string_view kPieces[] = {";", ":", "=", "?", "4;", "9;", "notify;", "id=", "state=",
                                                 "idle", "clear", "file://h/", "%4", "Zm9v", "\\e]", "\t",
                                                 "\n", "\x01", "\xc2\x9b", "\xff", "A", "C", "D", "E", "P;",
                                                 "Cwd=", "Reveal=1", "-", "7"};
  // A fixed seed gives the same 20000 payloads on every run, so a failure can be reproduced from
  // its label.
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The high bits are returned, because the low bits of this multiply-and-add generator cycle
    // with short periods.
    return seed >> 16;
  };
  // One screen serves every round, so stored titles, commands and status entries build up the way
  // they would in a long session.
  Screen s = terminal_screen();
  for (int round = 0; round < 20000; ++round) {
    std::string text(kNumbers[next() % std::size(kNumbers)]);
    text += ';';
    // Zero to seven pieces, so some payloads are only the number and ";".
    const std::uint32_t pieces = next() % 8;
    for (std::uint32_t i = 0; i < pieces; ++i) text += kPieces[next() % std::size(kPieces)];
    run_osc(s, text, (next() & 1) != 0);
    for (const OscRelayEntry& r : s.queues.relay_queue) {
      // TAB is tolerated only in relayed 133 E payloads, matching the one case the
      // control-character test allows.
      const bool command_line = r.code == 133 && r.payload.starts_with('E');
      for (std::size_t i = 0; i < r.payload.size(); ++i) {
        const auto b = static_cast<unsigned char>(r.payload[i]);
        ASSERT_FALSE(b < 0x20 && !(b == '\t' && command_line)) << escape_bytes(text);
        // 0xC2 followed by a byte up to 0x9F is the UTF-8 form of U+0080 to U+009F.
        ASSERT_FALSE(b == 0xC2 && i + 1 < r.payload.size() &&
                     static_cast<unsigned char>(r.payload[i + 1]) <= 0x9F)
            << escape_bytes(text);
      }
    }
    for (const ClipboardItem& c : s.queues.clipboard_queue) {
      for (const char ch : c.data) ASSERT_GE(static_cast<unsigned char>(ch), 0x20) << escape_bytes(text);
    }
    for (const StatusEntry& e : s.integration.status_entries) {
      for (const char ch : e.text) ASSERT_GE(static_cast<unsigned char>(ch), 0x20) << escape_bytes(text);
    }
    for (const char ch : s.integration.title + s.integration.osc7_uri) {
      ASSERT_GE(static_cast<unsigned char>(ch), 0x20) << escape_bytes(text);
    }
    // However many 7501 payloads arrive, stored status entries never exceed the screen's limit.
    ASSERT_LE(s.integration.status_entries.size(), Screen::kStatusEntryLimit);
    // The queues are reset each round so the checks see only that round's output, while fields
    // keep their state.
    s.queues = Queues{};
  }
}

// Whole sequences through the parser, also split at every byte: both
// terminators, and control characters inside the string.
TEST(Osc, ThroughTheParser) {
  // Feeding the bytes in two pieces, split at every position from 0 to the full length, checks
  // that the parser keeps its place across feeds. Split 0 and split size are the single-feed
  // cases.
  const struct {
    std::string bytes;
    std::string title;
    std::string replies;
    std::int32_t exit_code;
  } cases[] = {
      {"\x1b]0;abc\a", "abc", "", 0},
      {"\x1b]2;x\x1b\\", "x", "", 0},
      {"\x1b]2;x\x1b[m", "x", "", 0},
      {"\x1b]4;1;?\x1b\\", "", "\x1b]4;1;rgb:8080/0000/0000\x1b\\", 0},
      {"\x1b]11;?\a", "", "\x1b]11;rgb:0000/0000/0000\a", 0},
      {"\x1b]7501;?\x1b\\", "",
       "\x1b]7501;?:states=idle,working,done,blocked,error:kinds=permission,question,auth\x1b\\", 0},
      // A line feed inside the string reaches the handler and the title is refused.
      {"\x1b]0;a\nb\a", "", "", 0},
      // A C1 control as a code point is refused; a raw C1 byte is ill-formed
      // UTF-8 and arrives as U+FFFD.
      {"\x1b]2;\xc2\x9b\a", "", "", 0},
      {"\x1b]2;\x9b\a", "\xEF\xBF\xBD", "", 0},
      {"\x1b]133;A\a\x1b]133;C\a\x1b]133;D;-3\x1b\\", "", "", -3},
  };
  // Every split runs on a fresh screen, so a failure at one split cannot affect the others.
  for (const auto& c : cases) {
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
      Screen s = terminal_screen();
      // The first piece may end mid-sequence, even between ESC and the backslash of ST.
      s.feed(std::string_view(c.bytes).substr(0, split));
      s.feed(std::string_view(c.bytes).substr(split));
      const std::string label = escape_bytes(c.bytes) + " split at " + std::to_string(split);
      EXPECT_EQ(escape_bytes(s.integration.title), escape_bytes(c.title)) << label;
      EXPECT_EQ(escape_bytes(s.queues.replies), escape_bytes(c.replies)) << label;
      // Only the last row sets exit_code, and it goes through three marks with mixed terminators.
      EXPECT_EQ(s.integration.exit_code, c.exit_code) << label;
    }
  }
}

// Cells a and b carry the link with id k. c follows the closing 8;; and is unlinked. d follows a
// link refused for its control byte and is unlinked too.
TEST(Osc, LinkedCellsThroughTheParser) {
  Screen s = terminal_screen();
  // The middle link is closed with ST and the others with BEL, so both terminators are covered.
  s.feed("\x1b]8;id=k;http://h/\aab\x1b]8;;\x1b\\c\x1b]8;;http://h/\x01\ad");
  const auto link = [&s](int c) { return testing::link_of(s, s.cell(0, c)); };
  EXPECT_NE(link(0), 0u);
  EXPECT_EQ(link(1), link(0));
  EXPECT_EQ(link(2), 0u);
  EXPECT_EQ(link(3), 0u);
  // The refused URI adds no second entry, leaving only the first link in the table.
  ASSERT_EQ(s.tables.links.uris.size(), 1u);
  EXPECT_EQ(s.tables.links.ids[0], "k");
}

}  // namespace
}  // namespace quenlar
