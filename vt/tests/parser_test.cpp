// The state machine against a recording sink: what each input dispatches, the
// buffer caps, CAN and SUB in every state, tmux passthrough; and the
// parameter splitter.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/bytes.hpp"
#include "vt/src/screen/parser/params.hpp"
#include "vt/src/screen/parser/parser_machine.hpp"
#include "vt/src/screen/parser/utf8_stream.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {
namespace {

using testing::escape_bytes;

// Writes one line per unit the parser hands on, with the buffer it reads.
struct Recorder {
  ParserFields& p;
  std::vector<std::string> log;

  static std::string hex(std::uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", c);
    return buf;
  }
  void print(std::uint32_t c) {
    if (c >= 0x20 && c < 0x7F) {
      log.push_back(std::string("'") + static_cast<char>(c));
    } else {
      log.push_back("print " + hex(c));
    }
  }
  void execute_c0(std::uint32_t c) { log.push_back("c0 " + hex(c)); }
  void escape_function(std::uint32_t c) { log.push_back(std::string("esc ") + static_cast<char>(c)); }
  void alignment_pattern() { log.push_back("decaln"); }
  void csi_dispatch(std::uint8_t final_byte) {
    log.push_back("csi " + escape_bytes(p.csi_buffer) + static_cast<char>(final_byte));
  }
  void osc_dispatch(bool bel) {
    log.push_back(std::string(bel ? "osc-bel " : "osc-st ") + escape_bytes(p.osc_buffer));
    p.osc_buffer.clear();
  }
  void finish_sixel() { log.push_back("sixel " + escape_bytes(p.string_buffer)); }
  void handle_kitty_graphics() { log.push_back("kitty " + escape_bytes(p.string_buffer)); }
  void answer_dcs_request() {
    log.push_back(std::string("request ") + static_cast<char>(p.dcs_request) + " " + escape_bytes(p.string_buffer));
  }
};

struct Machine {
  ParserFields p;
  Recorder rec{p, {}};
  void feed(std::string_view bytes) {
    std::vector<std::uint32_t> cps;
    decode_utf8_stream(bytes, cps);
    for (const std::uint32_t c : cps) parse_step(p, rec, c);
  }
  std::string log() const {
    std::string out;
    for (const std::string& line : rec.log) {
      if (!out.empty()) out += ", ";
      out += line;
    }
    return out;
  }
};

TEST(Parser, DispatchesEachUnitWithItsBuffer) {
  struct Case {
    const char* in;
    const char* want;
    ParserState end = ParserState::Ground;
  };
  const Case cases[] = {
      {"ab", "'a, 'b"},
      {"\x7f\xc2\x85", "print 7F, print 85"},  // DEL and C1 go to print, which drops them
      {"\x07\x18\x1a", "c0 7, c0 18, c0 1A"},  // CAN and SUB in Ground are plain controls
      {"\x1b[31m", "csi 31m"},
      {"\x1b[?1049h", "csi ?1049h"},
      {"\x1b[3\n1m", "c0 A, csi 31m"},  // a control inside a sequence runs at once
      {"\x1b[1\x1b[2m", "csi 2m"},       // ESC drops the sequence
      {"\x1b[1\xc3\xa9m", "csi 1m"},     // code points from 0x80 are ignored
      {"\x1b[1 \x7fq", "csi 1 \\x7Fq"},
      {"\x1b\x1b[m", "csi m"},
      {"\x1b\x0a", "c0 A", ParserState::Escape},
      {"\x1b" "7\x1b" "8\x1b" "D\x1b" "E\x1b" "H\x1b" "M\x1b" "c", "esc 7, esc 8, esc D, esc E, esc H, esc M, esc c"},
      {"\x1b=\x1b>\x1bN\x1bZx", "'x"},
      {"\x1b\\x", "'x"},
      {"\x1b#8", "decaln"},
      {"\x1b#3x", "'x"},
      {"\x1b# \x0a!8", "c0 A, decaln"},  // further intermediates are ignored, the first stays
      {"\x1b]0;a\nb\x07", "osc-bel 0;a\\nb"},
      {"\x1b]2;t\x1b\\", "osc-st 2;t"},
      {"\x1b]0;t\x1b[31m", "osc-st 0;t, csi 31m"},
      {"\x1b]2;\xe2\x82\xac\x07", "osc-bel 2;\\xE2\\x82\\xAC"},
      {"\x1bP1$r\x1b\\", ""},
      {"\x1bPq#0;2;0;0;0\x1b\\", "sixel #0;2;0;0;0"},
      {"\x1bP0;1q\xc3\xa9x\x1b\\", "sixel x"},  // code points above 0x7F are dropped
      {"\x1bP$qm\x1b\\", "request $ m"},
      {"\x1bP+q544e\x1b\\", "request + 544e"},
      {"\x1bP!qx\x1b\\", ""},
      {"\x1b_Ga=T;AAAA\x1b\\", "kitty a=T;AAAA"},
      {"\x1b_Xjunk\x1b\\", ""},
      {"\x1bXsos\x1b\\\x1b^pm\x1b\\", ""},
      {"\x1bPqab\x1b[m", "csi m"},  // a string without its terminator is dropped
      {"\x1b(0", "", ParserState::Ground},
      {"\x1b[", "", ParserState::Csi},
      {"\x1b]", "", ParserState::OscString},
      {"\x1bP", "", ParserState::DcsEntry},
      {"\x1b_", "", ParserState::ApcEntry},
      {"\x1b_G", "", ParserState::KittyString},
      {"\x1bPtmux;", "", ParserState::TmuxString},
      {"\x1bPtmux;\x1b", "", ParserState::TmuxEscape},
      {"\x1bX", "", ParserState::StringIgnore},
      {"\x1bPq\x1b", "", ParserState::StringEscape},
      {"\x1b(", "", ParserState::Designate},
      {"\x1b ", "", ParserState::EscapeIntermediate},
      {"\x1bP$q", "", ParserState::DcsRequestString},
      {"\x1b]x\x1b", "", ParserState::OscEscape},
  };
  for (const Case& c : cases) {
    Machine run;
    run.feed(c.in);
    EXPECT_EQ(run.log(), c.want) << escape_bytes(c.in);
    EXPECT_EQ(run.p.parser_state, c.end) << escape_bytes(c.in);
  }
}

TEST(Parser, DesignatesOnlyG0AndG1) {
  struct Case {
    const char* in;
    bool g0, g1;
  };
  const Case cases[] = {
      {"\x1b(0", true, false},     {"\x1b)0", false, true},      {"\x1b(0\x1b(B", false, false},
      {"\x1b* 0\x1b+0", false, false}, {"\x1b( 0", false, false},  // an intermediate: the ordinary set
      {"\x1b(\x0a", false, false},  // a control is the final too
  };
  for (const Case& c : cases) {
    Machine run;
    run.feed(c.in);
    EXPECT_EQ(run.p.g0_graphics, c.g0) << escape_bytes(c.in);
    EXPECT_EQ(run.p.g1_graphics, c.g1) << escape_bytes(c.in);
    EXPECT_EQ(run.p.parser_state, ParserState::Ground);
  }
}

// Each cap at N, N + 1 and N + 2 bytes offered: the buffer keeps N + 1 at most
// and the string is still dispatched.
TEST(Parser, BuffersStopAtTheirCapsAndStillDispatch) {
  namespace lim = parser_limits;
  struct Case {
    const char* name;
    std::string head, tail;
    std::size_t cap;
  };
  const Case cases[] = {
      {"csi", "\x1b[", "m", lim::kCsiBufferCap},
      {"osc", "\x1b]", "\x07", lim::kOscBufferCap},
      {"sixel", "\x1bPq", "\x1b\\", lim::kSixelCap},
      {"kitty", "\x1b_G", "\x1b\\", lim::kKittyCap},
      {"request", "\x1bP$q", "\x1b\\", lim::kDcsRequestCap},
  };
  for (const Case& c : cases) {
    for (const std::size_t offered : {c.cap, c.cap + 1, c.cap + 2}) {
      Machine run;
      run.feed(c.head);
      std::string& buf = c.head == "\x1b[" ? run.p.csi_buffer
                         : c.head == "\x1b]" ? run.p.osc_buffer
                                             : run.p.string_buffer;
      // Start just below the cap, then offer the last bytes one by one.
      buf.assign(c.cap - 2, '1');
      run.feed(std::string(offered - (c.cap - 2), '1'));
      EXPECT_EQ(buf.size(), std::min(offered, c.cap + 1)) << c.name << " offered " << offered;
      run.feed(c.tail);
      ASSERT_EQ(run.rec.log.size(), 1u) << c.name << " still dispatches";
      EXPECT_EQ(run.p.parser_state, ParserState::Ground);
    }
  }
}

TEST(Parser, OscCapKeepsTheCodePointThatCrossesIt) {
  Machine run;
  run.feed("\x1b]");
  run.p.osc_buffer.assign(parser_limits::kOscBufferCap - 1, 'a');
  run.feed("a");
  run.feed("\xe2\x82\xac\xe2\x82\xac");  // the first fits whole, the second is dropped
  EXPECT_EQ(run.p.osc_buffer.size(), parser_limits::kOscBufferCap + 3);
}

TEST(Parser, TmuxPassthroughUndoublesEscAndKeepsItsContent) {
  struct Case {
    const char* in;
    std::string want;
  };
  const Case cases[] = {
      {"\x1bPtmux;\x1b\x1b[1m\x1b\\", "\x1b[1m"},
      {"\x1bP1;2tmux;ok\x1b\\", "ok"},  // header parameters and intermediates do not matter
      {"\x1bP$tmux;ok\x1b\\", "ok"},
      {"\x1bPtmux;a\x1bxb\x1b\\", "a\x1bxb"},  // a lone inner ESC is kept with its follower
      {"\x1bPtmux;a\x1b\xc3\xa9" "b\x1b\\", "ab"},
      {"\x1bPtmu;x\x1b\\", ""},  // without the prefix nothing is passed on
      {"\x1bPtmux\x1b\\", ""},
      // Text after the prefix keeps its UTF-8, a broken byte as U+FFFD's.
      {"\x1bPtmux;\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\x1b\\", "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"},
      {"\x1bPtmux;a\xff" "b\x1b\\", "a\xef\xbf\xbd" "b"},
      // The prefix is the exact ASCII "tmux;": a character in it is not dropped.
      {"\x1bPtm\xc3\xa9ux;x\x1b\\", ""},
      {"\x1bPtm\xdfux;\x1b\x1b\x1b\\", ""},
  };
  for (const Case& c : cases) {
    Machine run;
    run.feed(c.in);
    EXPECT_EQ(run.p.tmux_passthrough, c.want) << escape_bytes(c.in);
    EXPECT_EQ(run.p.parser_state, ParserState::Ground) << escape_bytes(c.in);
    EXPECT_TRUE(run.p.string_buffer.empty());
  }
}

TEST(Parser, TmuxCapsAtEachBoundary) {
  namespace lim = parser_limits;
  // The string: "t" + content; an ESC pair goes in whole or not at all.
  for (const std::size_t fill : {lim::kTmuxStringCap - 2, lim::kTmuxStringCap - 1, lim::kTmuxStringCap}) {
    Machine run;
    run.feed("\x1bP");
    run.feed("t");
    run.feed(std::string(fill - 1, 'x'));  // the buffer now holds `fill` bytes
    ASSERT_EQ(run.p.string_buffer.size(), fill);
    run.feed("\x1b" "a");
    const std::size_t want = fill <= lim::kTmuxStringCap - 1 ? fill + 2 : fill;
    EXPECT_EQ(run.p.string_buffer.size(), want) << "pair at " << fill;
  }
  for (const std::size_t fill : {lim::kTmuxStringCap, lim::kTmuxStringCap + 1}) {
    Machine run;
    run.feed("\x1bPt");
    run.feed(std::string(fill - 1, 'x'));
    run.feed("\x1b\x1b");
    EXPECT_EQ(run.p.string_buffer.size(), std::min(fill + 1, lim::kTmuxStringCap + 1)) << "doubled ESC at " << fill;
  }
  // Completed content waits within its own limit across strings.
  Machine run;
  const std::string big(lim::kTmuxStringCap - 5, 'y');
  run.feed("\x1bPtmux;" + big + "\x1b\\");
  run.feed("\x1bPtmux;" + big + "\x1b\\");
  EXPECT_EQ(run.p.tmux_passthrough.size(), lim::kTmuxPassthroughLimit);
}

TEST(Parser, CanAndSubAbortInEveryState) {
  const char* prefixes[] = {
      "\x1b",      "\x1b[1;2",  "\x1b]0;t", "\x1b]0;t\x1b", "\x1b(",      "\x1bP1",  "\x1bX",   "\x1bPq#1",
      "\x1b_",     "\x1b_Ga=T", "\x1bPtmux;x", "\x1bPtmux;\x1b", "\x1bPqa\x1b", "\x1b #", "\x1bP$qm",
  };
  for (const char* prefix : prefixes) {
    for (const char* abort : {"\x18", "\x1a"}) {
      Machine run;
      run.feed(prefix);
      ASSERT_NE(run.p.parser_state, ParserState::Ground) << escape_bytes(prefix);
      run.feed(abort);
      run.feed("x");
      EXPECT_EQ(run.log(), "'x") << escape_bytes(prefix) << " then " << escape_bytes(abort);
      EXPECT_TRUE(run.p.csi_buffer.empty() && run.p.osc_buffer.empty() && run.p.string_buffer.empty());
      EXPECT_FALSE(run.p.sixel_active || run.p.kitty_active || run.p.dcs_request != 0);
    }
  }
}

TEST(ParseParams, SplitsSaturatesAndPassesOverOtherBytes) {
  struct Case {
    std::string in;
    std::vector<std::uint32_t> want;
  };
  const Case cases[] = {
      {"", {0}},
      {";", {0, 0}},
      {"1;;3", {1, 0, 3}},
      {"?1049", {1049}},
      {"1:2", {12}},
      {"38;2;1;2;3", {38, 2, 1, 2, 3}},
      {"65535", {65535}},
      {"65536", {65535}},
      {"99999999999;7", {65535, 7}},
      {"6553 5", {65535}},
      {std::string(70000, '9'), {65535}},
      {"> 4 ; 2", {4, 2}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> out{42};
    parse_params(c.in, out);
    EXPECT_EQ(out, c.want) << c.in.substr(0, 20);
  }
}

}  // namespace
}  // namespace quenlar

namespace quenlar {
namespace {

// Wraps bytes in a tmux passthrough string, doubling their ESCs.
std::string passthrough(std::string_view inner) {
  std::string out = "\x1bPtmux;";
  for (const char ch : inner) {
    if (ch == '\x1b') out += '\x1b';
    out += ch;
  }
  return out + "\x1b\\";
}

TEST(Feed, PassthroughIsParsedWhenTheFeedEnds) {
  Screen s(10, 5);
  s.feed(passthrough("\x1b[3;4H") + "x");
  // The text came first; the passthrough moved the cursor afterwards.
  EXPECT_EQ(s.cell(0, 0).ch(), static_cast<std::uint32_t>('x'));
  EXPECT_EQ(s.cursor.cursor_row, 2);
  EXPECT_EQ(s.cursor.cursor_col, 3);
  EXPECT_TRUE(s.parser.tmux_passthrough.empty());
}

TEST(Feed, NestedPassthroughGetsSixteenPassesPerFeed) {
  std::string bytes = "\x1b[3;4H";
  for (int depth = 0; depth < 17; ++depth) bytes = passthrough(bytes);
  Screen s(10, 5);
  s.feed(bytes);
  EXPECT_FALSE(s.parser.tmux_passthrough.empty()) << "the last level waits";
  EXPECT_EQ(s.cursor.cursor_row, 0);
  s.feed("");
  EXPECT_TRUE(s.parser.tmux_passthrough.empty());
  EXPECT_EQ(s.cursor.cursor_row, 2);
  EXPECT_EQ(s.cursor.cursor_col, 3);
}

TEST(Feed, IncompleteUtf8AtThePassthroughEndIsDropped) {
  Screen s(10, 5);
  s.feed(passthrough("a\xe2\x82"));
  s.feed("\xac");  // not joined with the dropped bytes
  EXPECT_EQ(s.cell(0, 0).ch(), static_cast<std::uint32_t>('a'));
  EXPECT_EQ(s.cell(0, 1).ch(), kReplacementChar);
}

}  // namespace
}  // namespace quenlar
