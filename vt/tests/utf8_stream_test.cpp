// The stream decoder: the boundaries of the well-formed table, one U+FFFD per
// bad byte, held-back tails; and the encoder.

#include <gtest/gtest.h>

#include "base/testing/bytes.hpp"
#include "vt/src/screen/parser/utf8_stream.hpp"

namespace quenlar {
namespace {

using testing::from_hex;

std::string bytes_of(std::string_view hex) {
  const auto v = from_hex(hex);
  return std::string(v.begin(), v.end());
}

constexpr std::uint32_t F = kReplacementChar;

TEST(Utf8Stream, DecodesTableBoundariesAndReplacesEachBadByte) {
  struct Case {
    const char* hex;
    std::vector<std::uint32_t> want;
    std::size_t consumed;
  };
  const Case cases[] = {
      {"", {}, 0},
      {"41 7F 00", {0x41, 0x7F, 0x00}, 3},
      // Lowest and highest of each row of the table.
      {"C2 80", {0x80}, 2},
      {"DF BF", {0x7FF}, 2},
      {"E0 A0 80", {0x800}, 3},
      {"E0 9F 80", {F, F, F}, 3},  // overlong
      {"E1 80 80", {0x1000}, 3},
      {"EC BF BF", {0xCFFF}, 3},
      {"ED 80 80", {0xD000}, 3},
      {"ED 9F BF", {0xD7FF}, 3},
      {"ED A0 80", {F, F, F}, 3},  // an encoded surrogate
      {"EE 80 80", {0xE000}, 3},
      {"EF BF BF", {0xFFFF}, 3},
      {"F0 90 80 80", {0x10000}, 4},
      {"F0 8F BF BF", {F, F, F, F}, 4},  // overlong
      {"F1 80 80 80", {0x40000}, 4},
      {"F3 BF BF BF", {0xFFFFF}, 4},
      {"F4 80 80 80", {0x100000}, 4},
      {"F4 8F BF BF", {0x10FFFF}, 4},
      {"F4 90 80 80", {F, F, F, F}, 4},  // beyond U+10FFFF
      // Bytes that never lead.
      {"80", {F}, 1},
      {"BF 41", {F, 0x41}, 2},
      {"C0 80", {F, F}, 2},
      {"C1 BF", {F, F}, 2},
      {"F5 80 80 80", {F, F, F, F}, 4},
      {"FF", {F}, 1},
      // A broken sequence gives one U+FFFD per byte, then resumes.
      {"E2 82 41", {F, F, 0x41}, 3},
      {"C3 41", {F, 0x41}, 2},
      {"F0 80 80", {F, F, F}, 3},
      {"E2 82 AC E2 82 AC", {0x20AC, 0x20AC}, 6},
      // Incomplete tails are held back, whole.
      {"41 E2", {0x41}, 1},
      {"41 E2 82", {0x41}, 1},
      {"F0 90 80", {}, 0},
      {"F4 8F", {}, 0},
      // A tail that can never complete is not held.
      {"E0 9F", {F, F}, 2},
      {"F0 90 41", {F, F, 0x41}, 3},
      {"ED A0", {F, F}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> out{0xDEAD};  // emptied first
    const std::string in = bytes_of(c.hex);
    EXPECT_EQ(decode_utf8_stream(in, out), c.consumed) << c.hex;
    EXPECT_EQ(out, c.want) << c.hex;
  }
}

TEST(Utf8Stream, TailCarriedOverCompletesTheCharacter) {
  std::vector<std::uint32_t> out;
  const std::string first = bytes_of("61 E2 82");
  const std::size_t used = decode_utf8_stream(first, out);
  ASSERT_EQ(used, 1u);
  const std::string second = first.substr(used) + bytes_of("AC 62");
  EXPECT_EQ(decode_utf8_stream(second, out), second.size());
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0x20AC, 0x62}));
}

TEST(Utf8Stream, EncoderRoundTripsAtEveryLengthBoundary) {
  for (const std::uint32_t cp : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string bytes;
    push_utf8(bytes, cp);
    std::vector<std::uint32_t> out;
    EXPECT_EQ(decode_utf8_stream(bytes, out), bytes.size());
    EXPECT_EQ(out, std::vector<std::uint32_t>{cp}) << std::hex << cp;
  }
}

}  // namespace
}  // namespace quenlar
