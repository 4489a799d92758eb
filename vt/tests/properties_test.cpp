// Properties of the whole emulator: any split of the input gives the same
// screen, the bulk path for printable text equals printing each character,
// the record's invariants hold after every call, and hostile input is
// harmless.

#include <gtest/gtest.h>

#include <random>

#include "vt/src/screen/fuzz.hpp"
#include "vt/src/screen/parser/parser_machine.hpp"
#include "vt/tests/screen_test_support.hpp"
#include "vt/tests/support/escape_stream.hpp"

namespace quenlar {
namespace {

using testing::escape_bytes;
using testing::invariants_hold;
using testing::random_escape_stream;
using testing::same_screen;

Screen configured(int variant) {
  Screen s(variant % 2 == 0 ? 12 : 7, variant % 3 == 0 ? 4 : 6);
  s.features.background_erase = variant % 2 == 1;
  s.features.orphan_mark_base = variant % 4 < 2;
  s.modes.lr_margin_mode = variant % 5 == 0;
  s.content.history_limit = 3;
  return s;
}

// Inputs where a cut lands inside every kind of unit.
const char* const kSplitInputs[] = {
    "ab\xe2\x82\xac" "c\xf0\x9f\x98\x80\xe2\x82\x41\xc3",
    "\x1b[3;4Hx\x1b[31;1mred\x1b[0m\x1b[2J\x1b[?25l",
    "\x1b]0;title\x07\x1b]2;t\x1b\\\x1b]0;t\x1b[1m",
    "\x1bPqabc\x1b\\\x1b_Gx\x1b\\\x1bP$qm\x1b\\\x1bXs\x1b\\",
    "e\xcc\x81\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\xe4\xb8\x80",
    "\x1b(0qqq\x1b(B\x0e\x1b)0q\x0f\x1b#8\x1b" "7\x1b[5;5H\x1b" "8\x1b" "c",
    "0123456789012345678901234567890\r\n\t\x08\x1b[?6h\x1b[2;3r\x1b[9Lx\x1b[9M",
    // UTF-8 text runs: a wide character at the right edge, marks and a ZWJ
    // sequence inside a run, a broken sequence between ideographs, Cyrillic
    // and Hangul, a wide character cut by the run, an unfinished end.
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82\xe5\x85\xa8\xe8\xa7\x92"
    "caf\xc3\xa9 e\xcc\x81\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9x\xe4\xb8\xe4\xb8\x80\xed\xa0\x80"
    "\xd0\x9f\xd1\x80\xd0\xb8\xea\xb0\x80\xeb\x82\x98\x1b[1;2H\xe4\xb8\x80\x1b[1;2H\xd0\xaf\xf0\x9f\x98",
    // Not a passthrough: a character (here a broken byte) inside the prefix.
    "\x1bPtm\xdfux;\x1b\x1b\x1b\\#",
};

TEST(Properties, AnySplitGivesTheSameScreen) {
  for (const char* in : kSplitInputs) {
    const std::string input = in;
    for (int variant = 0; variant < 4; ++variant) {
      Screen whole = configured(variant);
      whole.feed(input);
      Screen bytewise = configured(variant);
      for (const char ch : input) bytewise.feed(std::string_view(&ch, 1));
      EXPECT_TRUE(same_screen(whole, bytewise)) << "byte by byte: " << escape_bytes(input);
      for (std::size_t at = 0; at <= input.size(); ++at) {
        Screen split = configured(variant);
        split.feed(std::string_view(input).substr(0, at));
        split.feed(std::string_view(input).substr(at));
        ASSERT_TRUE(same_screen(whole, split)) << "cut at " << at << ": " << escape_bytes(input);
      }
    }
  }
}

TEST(Properties, RandomStreamsSplitAnywhereKeepTheInvariants) {
  std::mt19937 rng(20261215);
  for (int round = 0; round < 150; ++round) {
    const std::string input = random_escape_stream(rng, 60);
    const int variant = round % 10;
    Screen whole = configured(variant);
    whole.feed(input);
    ASSERT_TRUE(invariants_hold(whole)) << escape_bytes(input);
    Screen cut = configured(variant);
    std::size_t at = 0;
    while (at < input.size()) {
      const std::size_t len = 1 + rng() % 23;
      cut.feed(std::string_view(input).substr(at, len));
      ASSERT_TRUE(invariants_hold(cut)) << "after byte " << at << ": " << escape_bytes(input);
      at += len;
    }
    ASSERT_TRUE(same_screen(whole, cut)) << escape_bytes(input);
  }
}

// The reference: every code point through the state machine one at a time,
// so printable ASCII goes through Screen::print character by character.
void feed_reference(Screen& s, std::string_view bytes) {
  std::vector<std::uint32_t> cps;
  const std::size_t used = decode_utf8_stream(bytes, cps);
  for (const std::uint32_t c : cps) parse_step(s.parser, s, c);
  s.parser.utf8_tail.assign(bytes.substr(used));
}

TEST(Properties, BulkTextPathEqualsPrintingEachCharacter) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    const std::string input = random_escape_stream(rng, 80);
    const int variant = round % 10;
    Screen fast = configured(variant);
    fast.feed(input);
    Screen reference = configured(variant);
    feed_reference(reference, input);
    ASSERT_TRUE(same_screen(fast, reference)) << escape_bytes(input);
  }
}

// Long runs of text in the blocks the bulk paths take several characters at
// a time from (ideographs, Hangul, kana, box drawing), broken by what ends or
// bends such a run: a mark or joiner, a surrogate or overlong form, a cut
// sequence, a line end, a colour, the right edge over a wide pair left
// there. Printed in bulk they leave what printing each character leaves.
TEST(Properties, TextRunsInBulkEqualPrintingEachCharacter) {
  struct Piece {
    std::uint32_t first;
    std::uint32_t last;
  };
  static const Piece kRuns[] = {{0x4E00, 0x9FFF}, {0xAC00, 0xD7FF}, {0x3040, 0x30FF}, {0x2500, 0x257F}};
  static const char* const kBreaks[] = {"\u0301",  "\u200D", "\xed\xa0\x80", "\xe0\x80\x80", "\xe4\xb8",
                                        "\r\n",    "\x1b[31m", "\x1b[0m",        "a",              "\u17D8",
                                        "\U0001F600"};
  std::mt19937 rng(314);
  for (int round = 0; round < 120; ++round) {
    std::string input;
    while (input.size() < 600) {
      const Piece& run = kRuns[rng() % std::size(kRuns)];
      for (int i = static_cast<int>(rng() % 24); i > 0; --i) {
        push_utf8(input, run.first + static_cast<std::uint32_t>(rng() % (run.last - run.first + 1)));
      }
      input += kBreaks[rng() % std::size(kBreaks)];
    }
    for (const int cols : {80, 37, 9}) {
      Screen fast(cols, 5);
      Screen reference(cols, 5);
      // Wide pairs already on the rows, for the runs to cut.
      for (Screen* s : {&fast, &reference}) feed_reference(*s, "\x1b[H\u4e00\u4e00\u4e00\u4e00\u4e00\x1b[3;2H");
      fast.feed(input);
      feed_reference(reference, input);
      ASSERT_TRUE(same_screen(fast, reference)) << cols << " columns: " << escape_bytes(input);
    }
  }
}

TEST(Properties, FuzzEntryOverSeededHostileInput) {
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    bytes += static_cast<char>(rng());
    bytes += static_cast<char>(rng());
    bytes += random_escape_stream(rng, 40, round % 3 == 0);
    // Flip a few bytes so that sequences break in the middle.
    for (int flips = static_cast<int>(rng() % 4); flips > 0 && bytes.size() > 2; --flips)
      bytes[2 + rng() % (bytes.size() - 2)] = static_cast<char>(rng());
    screen::fuzz_one(bytes);
  }
  for (int round = 0; round < 100; ++round) {
    std::string bytes(rng() % 300, '\0');
    for (char& ch : bytes) ch = static_cast<char>(rng());
    screen::fuzz_one(bytes);
  }
}

}  // namespace
}  // namespace quenlar
