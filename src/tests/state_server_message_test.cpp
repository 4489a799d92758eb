// The server message bytes and the relayed items of an update.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/testing/bytes.hpp"
#include "src/state/relayed_items.hpp"
#include "src/state/server_message.hpp"
#include "src/state/state.hpp"

namespace quenlar {
namespace {

using testing::escape_bytes;
using testing::from_hex;

// Turns a hex string into raw bytes held in a std::string, so expected messages can join framing
// bytes written in hex with literal text by plain concatenation.
std::string bytes(std::string_view hex) {
  const auto v = from_hex(hex);
  return std::string(v.begin(), v.end());
}

// Compares encode_server_message output with exact expected bytes; both sides go through
// escape_bytes so a mismatch prints readable escapes instead of raw control bytes.
TEST(ServerMessage, GoldenBytes) {
  struct Case {
    const char* name;
    std::string got;
    std::string want;
  };
  // Every capability announcement starts with these bytes, then the program name and its version
  // as length-prefixed strings; the capability words after them are checked one by one further
  // down.
  std::string caps_prefix = bytes("0A A3 02 E2 06 9F 02 0A 07") + "quenlar" + bytes("12 05") + "0.6.1";
  // The three arguments are capability flags, screen update bytes and an optional echo number.
  // With none of them the message is empty, but an echo of 0 is still written because only its
  // presence counts. Echo 300 takes one varint byte more than echo 5, so both enclosing lengths
  // grow by one (04 to 05, 02 to 03). A screen update is wrapped in the synchronized-output
  // brackets, and an echo comes after the update.
  const Case cases[] = {
      {"nothing", encode_server_message(std::nullopt, "", std::nullopt), ""},
      {"echo 0 is written", encode_server_message(std::nullopt, "", 0), bytes("0A 04 3A 02 40 00")},
      {"echo 5", encode_server_message(std::nullopt, "", 5), bytes("0A 04 3A 02 40 05")},
      {"echo 300", encode_server_message(std::nullopt, "", 300), bytes("0A 05 3A 03 40 AC 02")},
      {"bell", encode_server_message(std::nullopt, "\a", std::nullopt),
       bytes("0A 15 12 13 22 11") + "\x1b[?2026h\a\x1b[?2026l"},
      {"update then echo", encode_server_message(std::nullopt, "x", 1),
       bytes("0A 15 12 13 22 11") + "\x1b[?2026hx\x1b[?2026l" + bytes("0A 04 3A 02 40 01")},
  };
  // The case name is streamed with each failure so the failing case is identified.
  for (const Case& c : cases) EXPECT_EQ(escape_bytes(c.got), escape_bytes(c.want)) << c.name;

  // Both flags are set, so the full capability list is written, and the one-byte update "s"
  // follows it.
  const std::string full = encode_server_message(CapabilityFlags{true, true}, "s", std::nullopt);
  // An ASSERT here stops the test if the header is wrong, because every offset checked below
  // depends on the header's size.
  ASSERT_EQ(escape_bytes(full.substr(0, caps_prefix.size())), escape_bytes(caps_prefix));
  // The expected words in the order the encoder writes them; a change of order on either side
  // fails the test.
  const char* words[] = {"theme-ext-107", "queries", "truecolor", "bce", "underline-styles", "osc8-links",
                         "cursor-shape", "sync-output-2026", "kitty-keyboard", "modify-other-keys", "osc52-relay",
                         "osc133-marks", "osc9-notify", "osc777-notify", "osc9-4-progress", "osc7-cwd",
                         "osc7501-status", "scrollback-live", "scrollback-replay"};
  // Each word is appended as the byte 0x1a, one length byte and the text. A single length byte is
  // enough because every word here is shorter than 128 bytes.
  std::string want = caps_prefix;
  for (const char* w : words) {
    want += '\x1a';
    want += static_cast<char>(std::string_view(w).size());
    want += w;
  }
  EXPECT_EQ(escape_bytes(full.substr(0, want.size())), escape_bytes(want));
  // Right after the list come the same six framing bytes that open the screen update in the bell
  // case.
  EXPECT_EQ(full.substr(want.size(), 6), bytes("0A 15 12 13 22 11")) << "then the screen update";
  // With both flags cleared and an empty update, neither scrollback word may appear anywhere in
  // the message.
  const std::string plain = encode_server_message(CapabilityFlags{false, false}, "", std::nullopt);
  EXPECT_EQ(plain.find("scrollback"), std::string::npos);
  // Only the outer field byte and its two-byte length are compared; that length is smaller than
  // with both flags set by the size of the two dropped words.
  EXPECT_EQ(escape_bytes(plain.substr(0, 3)), escape_bytes(bytes("0A FF 01"))) << "two words fewer";
}

// Checks that a large update is framed around the caller's moved string in its own buffer instead
// of being copied, and that lengths which need three varint bytes are written correctly.
TEST(ServerMessage, ALargeStreamIsFramedInItsOwnBuffer) {
  // 100000 + 16 bracket bytes: lengths of three varint bytes.
  std::string stream(100000, 'x');
  // The spare capacity lets the encoder add the headers and the trailing echo without
  // reallocating. Without it the data pointer could change even though nothing was copied.
  stream.reserve(200000);
  // The address is taken before the move and later compared with the message's data, which shows
  // that the stream's storage became the message.
  const char* buffer = stream.data();
  const std::string message = encode_server_message(std::nullopt, std::move(stream), 1);
  EXPECT_EQ(message.data(), buffer) << "the stream was copied";
  // There are three nested lengths of three varint bytes each. Each inner length is four less than
  // the one around it (B8, B4, B0) because every level adds one field byte and three length bytes.
  const std::string head = bytes("0A B8 8D 06 12 B4 8D 06 22 B0 8D 06") + "\x1b[?2026h";
  EXPECT_EQ(escape_bytes(message.substr(0, head.size())), escape_bytes(head));
  // The 100000 payload bytes must come through unchanged between the opening and closing brackets.
  EXPECT_EQ(message.substr(head.size(), 100000), std::string(100000, 'x'));
  EXPECT_EQ(escape_bytes(message.substr(head.size() + 100000)),
            escape_bytes("\x1b[?2026l" + bytes("0A 04 3A 02 40 01")));
}

// A pair of states whose screens and counters the cases set.
struct Pair {
  // A case edits these screens freely; they become part of the states only when relay is called.
  Screen old_screen{80, 24};
  Screen new_screen{80, 24};
  State old_state{1, 0};
  State new_state{2, 0};
  // Copies the current screens into both states on every call, so edits made between calls take
  // effect. The new state is passed before the old one. The output is returned escaped, so
  // expectations are written with \\e and \\a.
  std::string relay(bool incremental = true, bool forced = false) {
    old_state.screen = std::make_shared<const Screen>(old_screen);
    new_state.screen = std::make_shared<const Screen>(new_screen);
    std::string out;
    append_relayed_items(out, new_state, old_state, incremental, forced);
    return escape_bytes(out);
  }
};

// Builds an OSC 133 log whose entries read "<n>" for n from first to last, so a test can see
// exactly which entries were relayed. When first is greater than last the log is empty; with zero
// marks, first is 1 and last is 0.
std::shared_ptr<const Osc133Log> log_numbered(std::uint64_t first, std::uint64_t last) {
  auto log = std::make_shared<Osc133Log>();
  for (std::uint64_t n = first; n <= last; ++n) {
    log->push_back(std::make_shared<const std::string>("<" + std::to_string(n) + ">"));
  }
  return log;
}

TEST(RelayedItems, TitleBellClipboardNotifications) {
  Pair p;
  EXPECT_EQ(p.relay(), "");
  // Three bells against an old count of 0 produce a single BEL.
  p.new_state.bell_count = 3;
  EXPECT_EQ(p.relay(), "\\a") << "three bells, one BEL";
  p.new_state.bell_count = 0;
  // Only the old screen has a title, so the change is relayed as an empty title.
  p.old_screen.integration.title = "old";
  EXPECT_EQ(p.relay(), "\\e]2;\\a") << "title changed to empty";
  p.new_screen.integration.title = "old";
  EXPECT_EQ(p.relay(), "");
  // forced rewrites a title that has not changed.
  EXPECT_EQ(p.relay(true, true), "\\e]2;old\\a") << "written again on a full redraw";
  p.new_screen.integration.title = "";
  p.old_screen.integration.title = "";
  // When both titles are empty, forced writes nothing.
  EXPECT_EQ(p.relay(true, true), "") << "an empty title is not forced";

  // The clipboard count rises from 1 to 2 and the OSC 9 count from 0 to 1, so each last item is
  // written once, clipboard first. The clipboard item goes out as OSC 52 with its selection and
  // data. The OSC 777 counts are equal, so its last item is not sent.
  p.new_state.clipboard_count = 2;
  p.old_state.clipboard_count = 1;
  p.new_state.clipboard_last = std::make_shared<const ClipboardItem>(ClipboardItem{"c", "aGk="});
  p.new_state.osc9_count = 1;
  p.new_state.osc9_last = std::make_shared<const std::string>("\x1b]9;hi\a");
  p.new_state.osc777_count = 4;
  p.old_state.osc777_count = 4;
  p.new_state.osc777_last = std::make_shared<const std::string>("\x1b]777;notify;a;b\a");
  EXPECT_EQ(p.relay(), "\\e]52;c;aGk=\\a\\e]9;hi\\a") << "unchanged OSC 777 count sends nothing";
}

TEST(RelayedItems, Osc133Marks) {
  struct Case {
    const char* name;
    // held is the number of newest marks the log still holds when the new count is reached.
    std::uint64_t old_count, new_count, held;
    bool incremental;
    std::string want;
  };
  std::string seven_to_seventy;
  for (int n = 7; n <= 70; ++n) seven_to_seventy += "<" + std::to_string(n) + ">";
  // In the first case the log holds marks 7 to 70 while the old count is 2; marks 3 to 6 are gone,
  // so all 64 held entries are sent. From 68 to 70 only <69> and <70> are sent. A relay that is
  // not incremental sends only the newest mark.
  const Case cases[] = {
      {"entries lost from the log are skipped", 2, 70, 64, true, seven_to_seventy},
      {"only the new ones", 68, 70, 64, true, "<69><70>"},
      {"fresh start sends the newest", 0, 5, 5, false, "<5>"},
      {"fresh start without marks", 0, 0, 0, false, ""},
      {"no new marks", 5, 5, 5, true, ""},
  };
  for (const Case& c : cases) {
    Pair p;
    p.old_state.osc133_count = c.old_count;
    p.new_state.osc133_count = c.new_count;
    // Numbers the log so that entry n is mark n; for new count 70 with 64 held, the log runs from
    // 7 to 70.
    p.new_state.osc133_log = log_numbered(c.new_count - c.held + 1, c.new_count);
    EXPECT_EQ(p.relay(c.incremental), escape_bytes(c.want)) << c.name;
  }
}

TEST(RelayedItems, DirectoryAndProgress) {
  Pair p;
  p.new_screen.integration.osc7_uri = "file://h/tmp";
  EXPECT_EQ(p.relay(), "\\e]7;file://h/tmp\\e\\\\");
  p.old_screen.integration.osc7_uri = "file://h/tmp";
  EXPECT_EQ(p.relay(), "");
  // A relay that is not incremental writes the directory even though it has not changed.
  EXPECT_EQ(p.relay(false), "\\e]7;file://h/tmp\\e\\\\") << "fresh start";
  // Both directories are cleared so the progress cases below produce no OSC 7 output.
  p.new_screen.integration.osc7_uri = p.old_screen.integration.osc7_uri = "";

  struct Case {
    std::optional<ProgressUpdate> old_p, new_p;
    bool incremental;
    const char* want;
  };
  // New progress is written as OSC 9;4;state;value, and a state without a value leaves the value
  // out. Progress that disappeared sends state 0. Unchanged progress is silent unless the relay is
  // a fresh start, and a fresh start with no progress writes nothing, not even state 0.
  const Case cases[] = {
      {std::nullopt, ProgressUpdate{1, 40}, true, "\\e]9;4;1;40\\e\\\\"},
      {ProgressUpdate{1, 40}, ProgressUpdate{3, std::nullopt}, true, "\\e]9;4;3\\e\\\\"},
      {ProgressUpdate{1, 40}, std::nullopt, true, "\\e]9;4;0\\e\\\\"},
      {ProgressUpdate{1, 40}, ProgressUpdate{1, 40}, true, ""},
      {ProgressUpdate{1, 40}, ProgressUpdate{1, 40}, false, "\\e]9;4;1;40\\e\\\\"},
      {ProgressUpdate{1, 40}, std::nullopt, false, ""},
  };
  for (const Case& c : cases) {
    // The cases share p, and each one sets both values, so no case depends on the one before it.
    p.old_screen.integration.progress = c.old_p;
    p.new_screen.integration.progress = c.new_p;
    EXPECT_EQ(p.relay(c.incremental), c.want);
  }
}

TEST(RelayedItems, StatusList) {
  const StatusEntry a{"a", "working", "id=a;state=working"};
  const StatusEntry b{"b", "idle", "id=b;state=idle"};
  // Has the same id as b with a different state, which makes it a changed entry rather than a new
  // one.
  const StatusEntry b2{"b", "done", "id=b;state=done"};
  const StatusEntry c{"c", "idle", "id=c;state=idle"};
  struct Case {
    const char* name;
    std::vector<StatusEntry> old_e, new_e;
    bool prompt;
    bool incremental;
    std::string want;
  };
  const std::string clear = "\x1b]7501;state=clear\x1b\\";
  const auto osc = [](const StatusEntry& e) { return "\x1b]7501;" + e.text + "\x1b\\"; };
  // At a prompt, a dropped entry that was working is not cleared. Away from a prompt, losing any
  // entry sends the clear sequence and then every remaining entry. A changed entry sends only that
  // entry.
  const Case cases[] = {
      {"busy entry dropped at a prompt", {a, b}, {b}, true, true, ""},
      {"entry gone", {a, b}, {b}, false, true, clear + osc(b)},
      {"all gone", {b}, {}, false, true, clear},
      {"no old entries", {}, {b, c}, false, true, osc(b) + osc(c)},
      {"only the changed one", {b, c}, {b2, c}, false, true, osc(b2)},
      {"fresh start writes all", {b}, {b, c}, false, false, osc(b) + osc(c)},
      {"only busy old entries at a prompt", {a}, {c}, true, true, osc(c)},
  };
  for (const Case& k : cases) {
    Pair p;
    p.old_screen.integration.status_entries = k.old_e;
    p.new_screen.integration.status_entries = k.new_e;
    // A prompt case puts one OSC 133;A mark in the new log, counted as new against an old count of
    // 0. That mark is relayed before the status output, hence the mark prefix in the expectation.
    if (k.prompt) {
      p.new_state.osc133_count = 1;
      p.new_state.osc133_log =
          std::make_shared<const Osc133Log>(Osc133Log{std::make_shared<const std::string>("\x1b]133;A\a")});
    }
    const std::string mark = k.prompt ? "\x1b]133;A\a" : "";
    EXPECT_EQ(p.relay(k.incremental), escape_bytes(mark + k.want)) << k.name;
  }
}

TEST(StateRecord, InitialCopiesAndComparison) {
  const State s = State::initial();
  EXPECT_EQ(s.generation(), 0u);
  EXPECT_EQ(s.echo_num(), 0u);
  EXPECT_TRUE(s.resume_from_store);
  EXPECT_FALSE(s.live);
  EXPECT_FALSE(s.replay_capable);
  ASSERT_TRUE(s.screen);
  EXPECT_EQ(s.screen->cols(), 80);
  EXPECT_EQ(s.screen->rows(), 24);
  ASSERT_TRUE(s.osc133_log);
  EXPECT_FALSE(s.store);

  const State e = s.with_echo_num(7);
  EXPECT_FALSE(e == s) << "a new echo number is a new state";
  EXPECT_EQ(e.screen, s.screen) << "copies share the screen";
  // bell_count differs, yet the states compare equal because == looks only at the generation and
  // the echo number.
  State other = s;
  other.bell_count = 9;
  EXPECT_TRUE(other == s) << "only the two numbers are compared";
}

}  // namespace
}  // namespace quenlar
