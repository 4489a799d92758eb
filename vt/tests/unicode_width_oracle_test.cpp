// Checks char_width and the emoji classes at every code point against a
// reference built from ICU's character properties. ICU is linked into this test
// binary only; the emulator never uses it.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "vt/src/unicode/width.hpp"
#include "vt/src/unicode/width_table.hpp"

namespace quenlar {
namespace {

constexpr std::uint32_t kLastCodePoint = 0x10FFFF;

bool has(std::uint32_t cp, UProperty property) {
  return u_hasBinaryProperty(static_cast<UChar32>(cp), property) != 0;
}

// The width rules applied to ICU's properties: the emoji rule reads
// Emoji_Presentation, and the table rule reads General_Category,
// Default_Ignorable_Code_Point, Hangul_Syllable_Type and East_Asian_Width, with
// the zero-width classes taking precedence over a wide East_Asian_Width.
std::uint32_t reference_width(std::uint32_t cp) {
  if (cp >= 0x20 && cp <= 0x7E) return 1;
  if ((cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7A3)) return 2;
  if (cp == 0x10EEEE) return 1;
  if (has(cp, UCHAR_EMOJI_PRESENTATION)) return 2;
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > kLastCodePoint) return 0;
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return 0;

  const auto c = static_cast<UChar32>(cp);
  const auto category = u_charType(c);
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) return 0;
  if (has(cp, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return 0;
  const auto syllable = u_getIntPropertyValue(c, UCHAR_HANGUL_SYLLABLE_TYPE);
  if (syllable == U_HST_VOWEL_JAMO || syllable == U_HST_TRAILING_JAMO) return 0;
  const auto east_asian = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  if (east_asian == U_EA_WIDE || east_asian == U_EA_FULLWIDTH) return 2;
  return 1;
}

// Where our widths deliberately differ from what ICU's properties give.
enum class Why { ThreeCells, HangulBlock, NewerEmoji };

const char* reason(Why why) {
  switch (why) {
    case Why::ThreeCells: return "Khmer sign beyyal is drawn three cells wide";
    case Why::HangulBlock: return "unassigned gap inside the Hangul final-consonant block, zero as a whole block";
    case Why::NewerEmoji: return "Unicode 16.0 emoji in the fixed wide-emoji list, unassigned in ICU's Unicode 15.0";
  }
  return "";
}

struct Exception {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t width;
  Why why;
};

constexpr Exception kWidthExceptions[] = {
    {0x17D8, 0x17D8, 3, Why::ThreeCells},
    {0xD7C7, 0xD7CA, 0, Why::HangulBlock},
    {0xD7FC, 0xD7FF, 0, Why::HangulBlock},
    {0x1FA89, 0x1FA89, 2, Why::NewerEmoji},
    {0x1FA8F, 0x1FA8F, 2, Why::NewerEmoji},
    {0x1FABE, 0x1FABE, 2, Why::NewerEmoji},
    {0x1FAC6, 0x1FAC6, 2, Why::NewerEmoji},
    {0x1FADC, 0x1FADC, 2, Why::NewerEmoji},
    {0x1FADF, 0x1FADF, 2, Why::NewerEmoji},
    {0x1FAE9, 0x1FAE9, 2, Why::NewerEmoji},
};

const Exception* find_exception(std::span<const Exception> exceptions, std::uint32_t cp) {
  for (const auto& e : exceptions) {
    if (cp >= e.first && cp <= e.last) return &e;
  }
  return nullptr;
}

std::string hex(std::uint32_t cp) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", cp);
  return buffer;
}

// Compares actual and expected at every code point and lists the mismatches as
// ranges of equal (actual, expected), so one fault reads as one line.
std::string mismatches(const std::function<std::uint32_t(std::uint32_t)>& actual,
                       const std::function<std::uint32_t(std::uint32_t)>& expected) {
  std::string report;
  struct Run {
    std::uint32_t first, last, got, want;
  };
  std::optional<Run> open;
  const auto close = [&] {
    if (!open) return;
    report += hex(open->first) + ".." + hex(open->last) + ": got " + std::to_string(open->got) +
              ", want " + std::to_string(open->want) + "\n";
    open.reset();
  };
  for (std::uint32_t cp = 0; cp <= kLastCodePoint; ++cp) {
    const auto got = actual(cp);
    const auto want = expected(cp);
    if (got == want) {
      close();
      continue;
    }
    if (open && open->last + 1 == cp && open->got == got && open->want == want) {
      open->last = cp;
    } else {
      close();
      open = Run{cp, cp, got, want};
    }
  }
  close();
  return report;
}

TEST(CharWidthOracle, IcuHasTheTableUnicodeVersion) {
  // The exceptions below are written for one Unicode version of both sides.
  UVersionInfo version;
  u_getUnicodeVersion(version);
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d.%d", version[0], version[1], version[2]);
  EXPECT_STREQ(text, width_table::kUnicodeVersion);
}

TEST(CharWidthOracle, MatchesIcuPropertiesAtEveryCodePoint) {
  const auto expected = [](std::uint32_t cp) {
    const auto* e = find_exception(kWidthExceptions, cp);
    return e ? e->width : reference_width(cp);
  };
  EXPECT_EQ(mismatches(char_width, expected), "");
}

TEST(CharWidthOracle, EveryExceptionIsNeeded) {
  // An exception that ICU already agrees with is stale and hides nothing.
  for (const auto& e : kWidthExceptions) {
    for (std::uint32_t cp = e.first; cp <= e.last; ++cp) {
      EXPECT_NE(reference_width(cp), e.width) << hex(cp) << ": " << reason(e.why);
    }
  }
}

TEST(CharWidthOracle, AboveTheLastCodePointIsZero) {
  for (const std::uint32_t cp : {0x110000u, 0x10FFFFFu, 0xFFFFFFFFu}) {
    EXPECT_EQ(char_width(cp), 0u) << hex(cp);
  }
}

TEST(EmojiClassesOracle, WideEmojiIsEmojiPresentation) {
  const auto expected = [](std::uint32_t cp) -> std::uint32_t {
    const auto* e = find_exception(kWidthExceptions, cp);
    if (e && e->why == Why::NewerEmoji) return 1;
    return has(cp, UCHAR_EMOJI_PRESENTATION);
  };
  EXPECT_EQ(mismatches([](std::uint32_t cp) -> std::uint32_t { return is_wide_emoji(cp); }, expected), "");
}

TEST(EmojiClassesOracle, ExtendedPictographicMatchesIcu) {
  const auto expected = [](std::uint32_t cp) -> std::uint32_t { return has(cp, UCHAR_EXTENDED_PICTOGRAPHIC); };
  EXPECT_EQ(mismatches([](std::uint32_t cp) -> std::uint32_t { return is_extended_pictographic(cp); }, expected),
            "");
}

}  // namespace
}  // namespace quenlar
