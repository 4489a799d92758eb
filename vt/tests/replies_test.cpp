// Answers to the shell: the formatters, and every reply byte for byte.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/testing/bytes.hpp"
#include "vt/src/screen/replies/reply_format.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {
namespace {

using testing::escape_bytes;

// push_u32_decimal appends the digits to what the string already holds. The cases run from zero up
// to the largest 32-bit value, 4294967295, so a single digit, a carry into a new digit and the
// full ten digits are all checked.
TEST(ReplyFormat, Decimal) {
  for (const auto& [value, want] : {std::pair<std::uint32_t, const char*>{0, "0"}, {7, "7"}, {10, "10"},
                                    {65535, "65535"}, {4294967295u, "4294967295"}}) {
    // The "x" already in the string shows that the digits are appended after existing content and
    // do not replace it.
    std::string out = "x";
    push_u32_decimal(out, value);
    EXPECT_EQ(out, std::string("x") + want);
  }
}

// Each 8-bit channel is written twice as two lowercase hex digits, which widens it to the 16-bit
// form of the spec. For example, 0x0A1B2C becomes 0a0a, 1b1b and 2c2c.
TEST(ReplyFormat, RgbSpec) {
  for (const auto& [color, want] : {std::pair<std::uint32_t, const char*>{0xE6E6E6, "rgb:e6e6/e6e6/e6e6"},
                                    {0x000000, "rgb:0000/0000/0000"},
                                    {0x0A1B2C, "rgb:0a0a/1b1b/2c2c"},
                                    {0xFF00FF, "rgb:ffff/0000/ffff"}}) {
    std::string out;
    push_rgb_spec(out, color);
    EXPECT_EQ(out, want);
  }
}

// Negative colours, the defaults, give an empty string. 0–7 give base plus index, and 8–15 give
// bright base plus index minus 8, so background 15 gives 100+7 = 107. 16–255 use the colon form
// with 5. Values with 0x1000000 set are direct RGB: 0x10080FF gives 0, 128 and 255. A plain 256
// gives nothing.
TEST(ReplyFormat, SgrColor) {
  struct Case {
    CellColor color;
    bool background;
    const char* want;
  };
  for (const Case& c : {Case{-1, false, ""}, Case{-7, true, ""}, Case{0, false, ";30"}, Case{1, true, ";41"},
                        Case{7, false, ";37"}, Case{8, false, ";90"}, Case{15, true, ";107"},
                        Case{16, false, ";38:5:16"}, Case{200, false, ";38:5:200"}, Case{255, true, ";48:5:255"},
                        Case{0x10080FF, false, ";38:2::0:128:255"}, Case{0x1000000, true, ";48:2::0:0:0"},
                        Case{256, false, ""}}) {
    // The three numbers are the base for 0–7, the base for 8–15 and the extended introducer: 30,
    // 90 and 38 for foreground, and 40, 100 and 48 for background.
    const std::string got =
        c.background ? format_sgr_color(c.color, 40, 100, 48) : format_sgr_color(c.color, 30, 90, 38);
    EXPECT_EQ(got, c.want) << c.color;
  }
}

// Encoding gives uppercase digits and passes NUL and high bytes through as digits. Decoding
// accepts either case. It yields nullopt for empty, odd-length or non-hex text, and for bytes that
// are not valid UTF-8, such as a lone "ff" or "c3" without its continuation byte. A decoded NUL is
// kept.
TEST(ReplyFormat, HexEncodeAndDecode) {
  EXPECT_EQ(hex_encode(""), "");
  EXPECT_EQ(hex_encode("8/8/8"), "382F382F38");
  EXPECT_EQ(hex_encode(std::string("\x00\xff\x1b", 3)), "00FF1B");

  struct Case {
    const char* text;
    std::optional<std::string> want;
  };
  for (const Case& c : {Case{"436f", "Co"}, Case{"436F", "Co"}, Case{"", std::nullopt}, Case{"4", std::nullopt},
                        Case{"43 6", std::nullopt}, Case{"4g", std::nullopt}, Case{"ff", std::nullopt},
                        Case{"c3a9", "\xc3\xa9"}, Case{"c3", std::nullopt}, Case{"00", std::string(1, '\0')}}) {
    EXPECT_EQ(hex_decode_utf8(c.text), c.want) << c.text;
  }
}

// 0x808080 reports light (2) and 0x7F7F7F reports dark (1), so the threshold falls between them.
// Pure green counts as light while pure red counts as dark, although both have the same channel
// sum, so the channels are not weighed equally.
TEST(ReplyFormat, ColorSchemeThreshold) {
  for (const auto& [bg, want] : {std::pair<std::uint32_t, const char*>{0x808080, "\x1b[?997;2n"},
                                 {0x7F7F7F, "\x1b[?997;1n"},
                                 {0x000000, "\x1b[?997;1n"},
                                 {0xFFFFFF, "\x1b[?997;2n"},
                                 {0x00FF00, "\x1b[?997;2n"},
                                 {0xFF0000, "\x1b[?997;1n"}}) {
    EXPECT_EQ(escape_bytes(color_scheme_report(bg)), escape_bytes(want)) << std::hex << bg;
  }
}

// The Screen the host builds: 80 x 24 with its identity.
Screen host_screen() {
  // The identity set here is what the identity queries need before they answer. Its name is the
  // text the version query (CSI > q) reports.
  Screen s(80, 24);
  s.identity = TerminalIdentity{"quenlar 0.6.1", true};
  return s;
}

using Setup = std::function<void(Screen&)>;

// The setup runs on a fresh host screen before the request is fed. The want field is the exact
// content the reply queue must hold afterwards, and an empty want means no reply at all.
struct ReplyCase {
  Setup setup;
  std::string request;  // the bytes the shell writes
  std::string want;
};

// This is the setup for cases that need nothing beyond host_screen.
const Setup kNothing = [](Screen&) {};

// The fixed rows are followed by DECRQM rows generated from the mode table below, plus two extra
// mode cases.
std::vector<ReplyCase> reply_cases() {
  // ESC backslash is the string terminator that closes each DCS answer and each DCS request in the
  // table.
  const std::string st = "\x1b\\";
  std::vector<ReplyCase> cases = {
      // Device attributes and version, also after RIS.
      {kNothing, "\x1b[c", "\x1b[?62c"},
      {kNothing, "\x1b[0c", "\x1b[?62c"},
      {kNothing, "\x1b[>c", "\x1b[>1;10;0c"},
      {kNothing, "\x1b[>5c", "\x1b[>1;10;0c"},
      {kNothing, "\x1b[=c", "\x1bP!|00000000" + st},
      {kNothing, "\x1b[<c", ""},
      {kNothing, "\x1b[>q", "\x1bP>|quenlar 0.6.1" + st},
      {kNothing, "\x1b[>0q", "\x1bP>|quenlar 0.6.1" + st},
      {kNothing, "\x1b" "c\x1b[>0q\x1b[c", "\x1bP>|quenlar 0.6.1" + st + "\x1b[?62c"},
      // Status and cursor position; other DSR forms get no answer.
      {kNothing, "\x1b[5n", "\x1b[0n"},
      {kNothing, "\x1b[7n\x1b[?5n\x1b[?15n", ""},
      {kNothing, "\x1b[5;10H\x1b[6n", "\x1b[5;10R"},
      {kNothing, "\x1b[24;80H\x1b[?6n", "\x1b[?24;80;1R"},
      // Origin mode: the row counts from the region's top, the column never
      // from the left margin.
      {kNothing, "\x1b[5;20r\x1b[?6h\x1b[1;4H\x1b[6n\x1b[?6n", "\x1b[1;4R\x1b[?1;4;1R"},
      {kNothing, "\x1b[?69h\x1b[4;30s\x1b[5;20r\x1b[?6h\x1b[6n\x1b[3;5H\x1b[6n", "\x1b[1;4R\x1b[3;5R"},
      // A cursor above the region in origin mode (restored by SCORC, which
      // does not clamp) reports row 1.
      {kNothing, "\x1b[2;3H\x1b[s\x1b[5;20r\x1b[?6h\x1b[u\x1b[6n\x1b[?6n", "\x1b[1;3R\x1b[?1;3;1R"},
      {kNothing, "\x1b[5;3H\x1b[s\x1b[5;20r\x1b[?6h\x1b[u\x1b[6n", "\x1b[1;3R"},
      // Colour scheme, at the light/dark threshold.
      {[](Screen& s) { s.colors.default_bg = 0x808080; }, "\x1b[?996n", "\x1b[?997;2n"},
      {[](Screen& s) { s.colors.default_bg = 0x7F7F7F; }, "\x1b[?996n", "\x1b[?997;1n"},
      // Window sizes; other window reports get no answer.
      {kNothing, "\x1b[18t", "\x1b[8;24;80t"},
      {kNothing, "\x1b[19t", "\x1b[9;24;80t"},
      {kNothing, "\x1b[14t\x1b[16t", ""},
      // Kitty keyboard flags and modifyOtherKeys.
      {kNothing, "\x1b[?u", "\x1b[?0u"},
      {kNothing, "\x1b[>29u\x1b[?u", "\x1b[?29u"},
      {kNothing, "\x1b[>4;2m\x1b[?4m", "\x1b[>4;2m"},
      {kNothing, "\x1b[>4;2m\x1b[>4;3m\x1b[>4m\x1b[>4;?m", "\x1b[>4;0m"},
      {kNothing, "\x1b[?5m\x1b[?4;1m", ""},
      // ANSI modes.
      {kNothing, "\x1b[4$p", "\x1b[4;2$y"},
      {kNothing, "\x1b[4h\x1b[4$p", "\x1b[4;1$y"},
      {kNothing, "\x1b[20$p", "\x1b[20;0$y"},
      {kNothing, "\x1b[12$p", "\x1b[12;0$y"},
      {kNothing, "\x1b[1$p\x1b[13$p\x1b[19$p\x1b[20$p", "\x1b[1;4$y\x1b[13;4$y\x1b[19;4$y\x1b[20;0$y"},
      // DECRQSS.
      {kNothing, "\x1b[1;4:3;91m\x1bP$qm" + st, "\x1bP1$r0;1;4:3;91m" + st},
      {kNothing, "\x1bP$qm" + st, "\x1bP1$r0m" + st},
      {kNothing, "\x1b[9;8;7;5;4;3;2;1;33;104;58:5:5m\x1bP$qm" + st, "\x1bP1$r0;1;2;3;4;5;7;8;9;33;104m" + st},
      {kNothing, "\x1b[21;38;5;200;48:2::0:128:255m\x1bP$qm" + st, "\x1bP1$r0;4:2;38:5:200;48:2::0:128:255m" + st},
      {kNothing, "\x1b[4:5;38;2;255;255;255;40m\x1bP$qm" + st, "\x1bP1$r0;4:5;38:2::255:255:255;40m" + st},
      {kNothing, "\x1b[4:4;97;48;5;16m\x1bP$qm" + st, "\x1bP1$r0;4:4;97;48:5:16m" + st},
      {kNothing, "\x1b[3;10r\x1bP$qr" + st, "\x1bP1$r3;10r" + st},
      {kNothing, "\x1bP$qs" + st, "\x1bP1$r1;80s" + st},
      {kNothing, "\x1b[?69h\x1b[5;10s\x1b[?69l\x1bP$qs" + st, "\x1bP1$r1;80s" + st},
      {kNothing, "\x1b[?69h\x1b[5;10s\x1bP$qs" + st, "\x1bP1$r5;10s" + st},
      {kNothing, "\x1bP$q q" + st, "\x1bP1$r0 q" + st},
      {kNothing, "\x1b[5 q\x1bP$q q" + st, "\x1bP1$r5 q" + st},
      {kNothing, "\x1bP$qx" + st, "\x1bP0$r" + st},
      {kNothing, "\x1bP$q" + st, "\x1bP0$r" + st},
      {kNothing, "\x1bP$qmm" + st, "\x1bP0$r" + st},
      // XTGETTCAP.
      {kNothing, "\x1bP+q436f" + st, "\x1bP1+r436F=323536" + st},
      {kNothing, "\x1bP+q544e" + st, "\x1bP0+r544E" + st},
      {kNothing, "\x1bP+q524742;436f" + st, "\x1bP1+r524742=382F382F38" + st + "\x1bP1+r436F=323536" + st},
      {kNothing, "\x1bP+q;636f6c6f7273;;4d73;" + st,
       "\x1bP1+r636F6C6F7273=323536" + st + "\x1bP1+r4D73=5C455D35323B25703125733B25703225735C303037" + st},
      {kNothing, "\x1bP+q4" + st, "\x1bP0+r4" + st},
      {kNothing, "\x1bP+q" + st, ""},
      // Invalid UTF-8 (a lone continuation byte), non-hex segments.
      {kNothing, "\x1bP+q80;436f" + st, "\x1bP0+r80" + st + "\x1bP1+r436F=323536" + st},
      {kNothing, "\x1bP+qrm -rf ~;436f" + st, "\x1bP0+r" + st + "\x1bP1+r436F=323536" + st},
      {kNothing, "\x1bP+q436g" + st, "\x1bP0+r" + st},
      // Control bytes in the request are dropped before it is read.
      {kNothing, "\x1bP+q43\r6f;\n544e" + st, "\x1bP1+r436F=323536" + st + "\x1bP0+r544E" + st},
      {kNothing, "\x1bP+q\x01\x02" + st, ""},
      {kNothing, "\x1bP$q\tm" + st, "\x1bP1$r0m" + st},
      // Several requests in one chunk are answered in order.
      {kNothing, "\x1b[5n\x1bP+q436f" + st + "\x1b[18t",
       "\x1b[0n\x1bP1+r436F=323536" + st + "\x1b[8;24;80t"},
  };

  // DECRQM for each private mode after DECSET, and after DECSET then DECRST.
  struct ModeRow {
    // This field is the private mode number put into both the set or reset sequence and the DECRQM
    // query.
    std::uint32_t mode;
    // This is the status digit expected after DECSET: 1 for set. Modes the screen does not
    // recognise answer 0 whether they are set or reset.
    const char* when_set;
    // This is the status digit expected after DECSET followed by DECRST: 2 for reset, or 0 for an
    // unrecognised mode.
    const char* when_reset;
  };
  // The last four rows (1007, 2031, 12 and 1005) answer 0 both ways, so setting them changes no
  // reported state.
  const ModeRow modes[] = {
      {1, "1", "2"},    {6, "1", "2"},    {7, "1", "2"},    {25, "1", "2"},   {47, "1", "2"},
      {1047, "1", "2"}, {1049, "1", "2"}, {69, "1", "2"},   {1000, "1", "2"}, {1002, "1", "2"},
      {1003, "1", "2"}, {1004, "1", "2"}, {1006, "1", "2"}, {2004, "1", "2"}, {2026, "1", "2"},
      {1007, "0", "0"}, {2031, "0", "0"}, {12, "0", "0"},   {1005, "0", "0"},
  };
  // Each mode produces two cases, one that sets the mode and one that sets and then resets it.
  // Each case starts on its own fresh screen.
  for (const ModeRow& m : modes) {
    const std::string ps = std::to_string(m.mode);
    const std::string set = "\x1b[?" + ps + "h";
    const std::string reset = "\x1b[?" + ps + "l";
    const std::string query = "\x1b[?" + ps + "$p";
    // Every answer repeats the queried number after "?" and before the status digit.
    const std::string answer = "\x1b[?" + ps + ";";
    cases.push_back({kNothing, set + query, answer + m.when_set + "$y"});
    cases.push_back({kNothing, set + reset + query, answer + m.when_reset + "$y"});
  }
  // Mouse modes answer 1 only for the one that is on.
  cases.push_back({kNothing, "\x1b[?1003h\x1b[?1000$p\x1b[?1002$p\x1b[?1003$p",
                   "\x1b[?1000;2$y\x1b[?1002;2$y\x1b[?1003;1$y"});
  // Only the first parameter is reported.
  cases.push_back({kNothing, "\x1b[?25;1$p", "\x1b[?25;1$y"});
  return cases;
}

// Each case gets a new screen, so modes, margins and replies never carry over from one case to the
// next. Comparing through escape_bytes makes control bytes readable when an assertion fails.
TEST(Replies, Table) {
  for (const ReplyCase& c : reply_cases()) {
    Screen s = host_screen();
    // The setup must run before feed, because the reply is produced while the request is parsed.
    c.setup(s);
    s.feed(c.request);
    EXPECT_EQ(escape_bytes(s.queues.replies), escape_bytes(c.want)) << "request " << escape_bytes(c.request);
  }
}

// The report methods append to the queue, so the text already queued stays first. After it come
// the three answers, in the order the calls were made.
TEST(Replies, AppendInRequestOrder) {
  Screen s = host_screen();
  s.queues.replies = "earlier";
  s.report_status();
  s.report_window(18);
  s.report_primary_device_attributes();
  EXPECT_EQ(escape_bytes(s.queues.replies), "earlier\\e[0n\\e[8;24;80t\\e[?62c");
}

// A Screen built directly has no identity. The four identity reports therefore queue nothing.
TEST(Replies, IdentityQueriesNeedAnIdentity) {
  Screen s(80, 24);
  s.report_primary_device_attributes();
  s.report_secondary_device_attributes();
  s.report_tertiary_device_attributes();
  s.report_version();
  EXPECT_EQ(s.queues.replies, "");
  // With no identity, mode 2026 answers 0 even while sync_output is on, where the host screen
  // answers 1 or 2.
  s.modes.sync_output = true;
  s.report_private_mode(2026);
  EXPECT_EQ(escape_bytes(s.queues.replies), "\\e[?2026;0$y");
}

// Whatever the request holds, the capability answers carry only their framing,
// hex digits and "=": nothing else of the request is typed back.
TEST(Replies, CapabilityAnswersEchoOnlyHex) {
  // The fixed seed makes all 2000 rounds repeat exactly between runs.
  std::mt19937 rng(77);
  for (int round = 0; round < 2000; ++round) {
    std::string request;
    // Lengths run from 0 to 23, so an empty request is covered as well.
    const int length = static_cast<int>(rng() % 24);
    for (int i = 0; i < length; ++i) {
      // A quarter of the bytes are ';', a quarter are hex digits, and half are random 7-bit bytes,
      // control bytes included.
      const auto pick = rng() % 4;
      char ch = pick == 0 ? ';' : pick == 1 ? "0123456789abcdefABCDEF"[rng() % 22] : static_cast<char>(rng() % 0x80);
      // ESC, CAN and SUB would end the request rather than be part of it.
      if (ch == 0x1B || ch == 0x18 || ch == 0x1A) ch = 'x';
      request += ch;
    }
    Screen s = host_screen();
    s.feed("\x1bP+q" + request + "\x1b\\");
    // Every framing sequence is removed from the copy, so only the bytes between the framings are
    // left for checking.
    std::string rest = s.queues.replies;
    for (const std::string framing : {"\x1bP1+r", "\x1bP0+r", "\x1b\\"}) {
      // The search restarts from the front after each erase, which removes every occurrence of
      // that framing.
      for (std::size_t at = rest.find(framing); at != std::string::npos; at = rest.find(framing)) {
        rest.erase(at, framing.size());
      }
    }
    for (const char ch : rest) {
      // Only uppercase hex digits and '=' may remain. Lowercase digits from the request would fail
      // here, so answers must re-encode the capability names rather than copy them.
      const bool allowed = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || ch == '=';
      ASSERT_TRUE(allowed) << escape_bytes(request) << " answered " << escape_bytes(s.queues.replies);
    }
  }
}

}  // namespace
}  // namespace quenlar
