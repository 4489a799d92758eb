// The join test of the renderer against the usual segmentation rules, with
// ICU as the oracle: never false where ICU keeps two characters in one
// cluster. ICU is linked into this test binary only; the emulator never uses it.
#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vt/src/unicode/grapheme.hpp"
#include "vt/tests/support/join_tail_of.hpp"

namespace quenlar {
namespace {

constexpr std::uint32_t kLastCodePoint = 0x10FFFF;

using testing::tail_of;

// Code points of each grapheme break class (the first few ICU gives it) and
// of Extended_Pictographic; controls are left out, as no cell holds one.
std::vector<std::uint32_t> representatives() {
  constexpr int kPerClass = 3;
  std::vector<int> seen(static_cast<std::size_t>(u_getIntPropertyMaxValue(UCHAR_GRAPHEME_CLUSTER_BREAK)) + 1, 0);
  int pictographic = 0;
  std::vector<std::uint32_t> out;
  for (std::uint32_t cp = 0; cp <= kLastCodePoint; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const auto gcb = u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_GRAPHEME_CLUSTER_BREAK);
    if (gcb == U_GCB_CR || gcb == U_GCB_LF || gcb == U_GCB_CONTROL) continue;
    const bool pict = u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_EXTENDED_PICTOGRAPHIC) != 0;
    if (seen[static_cast<std::size_t>(gcb)] < kPerClass || (pict && pictographic < kPerClass)) {
      ++seen[static_cast<std::size_t>(gcb)];
      pictographic += pict ? 1 : 0;
      out.push_back(cp);
    }
  }
  return out;
}

bool icu_joins(const std::vector<std::uint32_t>& before, std::uint32_t cp) {
  std::u16string text;
  const auto append = [&](std::uint32_t c) {
    UChar units[2];
    std::int32_t n = 0;
    U16_APPEND_UNSAFE(units, n, static_cast<UChar32>(c));
    text.append(units, units + n);
  };
  for (const std::uint32_t c : before) append(c);
  const auto at = static_cast<std::int32_t>(text.size());
  append(cp);
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", text.data(), static_cast<std::int32_t>(text.size()), &status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  const bool boundary = ubrk_isBoundary(it, at) != 0;
  ubrk_close(it);
  return !boundary;
}

// Every code point of a class that joins what precedes it, and after every
// code point of a class that joins what follows.
TEST(GraphemeJoinOracle, ClassesThatJoinAtEveryCodePoint) {
  for (std::uint32_t cp = 0; cp <= kLastCodePoint; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const auto c = static_cast<UChar32>(cp);
    const auto gcb = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
    bool ok = true;
    switch (gcb) {
      case U_GCB_EXTEND:
      case U_GCB_ZWJ:
      case U_GCB_SPACING_MARK: ok = may_join(JoinTail('x'), cp); break;
      case U_GCB_PREPEND: ok = may_join(JoinTail(cp), 'x'); break;
      case U_GCB_L: ok = may_join(JoinTail(cp), 0x1100) && may_join(JoinTail(0x1100), cp); break;
      case U_GCB_LV:
      case U_GCB_LVT: ok = may_join(JoinTail(0x1100), cp); break;
      case U_GCB_REGIONAL_INDICATOR: ok = may_join(JoinTail(0x1F1E6, true), cp); break;
      default: break;
    }
    if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC)) ok = ok && may_join(JoinTail(0x200D), cp);
    ASSERT_TRUE(ok) << std::hex << cp << " of class " << std::dec << gcb;
  }
}

// Pairs of the classes' code points, and sequences that need more than one
// code point before: wherever ICU keeps the two together, so does may_join.
TEST(GraphemeJoinOracle, NeverFalseWhereIcuJoins) {
  const std::vector<std::uint32_t> reps = representatives();
  std::vector<std::vector<std::uint32_t>> befores;
  for (const std::uint32_t a : reps) befores.push_back({a});
  befores.push_back({0x1F468, 0x200D});
  befores.push_back({0x1F468, 0x1F3FD, 0x200D});
  befores.push_back({0x1F1E6, 0x1F1E7, 0x1F1E8});
  int checked = 0;
  for (const auto& before : befores) {
    for (const std::uint32_t cp : reps) {
      if (!icu_joins(before, cp)) continue;
      ++checked;
      EXPECT_TRUE(may_join(tail_of(before), cp)) << std::hex << before.front() << "+" << before.size() - 1 << " " << cp;
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace quenlar
