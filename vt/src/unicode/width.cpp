// Character widths and code-point classes. The fixed tables below are range
// sets (range_set.hpp); the width of everything the fixed rules do not settle
// comes from the generated table in width_table.hpp. The lookup table of
// width_lookup.hpp is built here, on first use, from the same rules.
#include "vt/src/unicode/width.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "vt/src/unicode/range_set.hpp"
#include "vt/src/unicode/width_lookup.hpp"
#include "vt/src/unicode/width_table.hpp"

namespace quenlar {
namespace {

using unicode_ranges::CodePointRange;
using unicode_ranges::last_starting_by;
using unicode_ranges::RangeSet;
using unicode_ranges::sorted_and_apart;

// Emoji_Presentation with adjacent ranges merged: these are drawn two cells wide.
constexpr std::array<CodePointRange, 80> kWideEmoji = {{
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},
    {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},
    {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},
    {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},
    {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},
    {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F1E6, 0x1F1FF}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251},
    {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393},
    {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4},
    {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D},
    {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC},
    {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF}, {0x1F6EB, 0x1F6EC},
    {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A},
    {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FA7C}, {0x1FA80, 0x1FA89},
    {0x1FA8F, 0x1FAC6}, {0x1FACE, 0x1FADC}, {0x1FADF, 0x1FAE9}, {0x1FAF0, 0x1FAF8},
}};
static_assert(sorted_and_apart(kWideEmoji));
constexpr RangeSet kWideEmojiSet{kWideEmoji};

// Extended_Pictographic with adjacent ranges merged: the pictographs that a
// zero-width joiner may join into one emoji.
constexpr std::array<CodePointRange, 78> kExtendedPictographic = {{
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049},
    {0x2122, 0x2122},   {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},
    {0x231A, 0x231B},   {0x2328, 0x2328},   {0x2388, 0x2388},   {0x23CF, 0x23CF},
    {0x23E9, 0x23F3},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FE},   {0x2600, 0x2605},
    {0x2607, 0x2612},   {0x2614, 0x2685},   {0x2690, 0x2705},   {0x2708, 0x2712},
    {0x2714, 0x2714},   {0x2716, 0x2716},   {0x271D, 0x271D},   {0x2721, 0x2721},
    {0x2728, 0x2728},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},
    {0x2763, 0x2767},   {0x2795, 0x2797},   {0x27A1, 0x27A1},   {0x27B0, 0x27B0},
    {0x27BF, 0x27BF},   {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x2B1B, 0x2B1C},
    {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x3030, 0x3030},   {0x303D, 0x303D},
    {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F000, 0x1F0FF}, {0x1F10D, 0x1F10F},
    {0x1F12F, 0x1F12F}, {0x1F16C, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F1AD, 0x1F1E5}, {0x1F201, 0x1F20F}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F23A}, {0x1F23C, 0x1F23F}, {0x1F249, 0x1F3FA},
    {0x1F400, 0x1F53D}, {0x1F546, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F774, 0x1F77F},
    {0x1F7D5, 0x1F7FF}, {0x1F80C, 0x1F80F}, {0x1F848, 0x1F84F}, {0x1F85A, 0x1F85F},
    {0x1F888, 0x1F88F}, {0x1F8AE, 0x1F8FF}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945},
    {0x1F947, 0x1FAFF}, {0x1FC00, 0x1FFFD},
}};
static_assert(sorted_and_apart(kExtendedPictographic));
constexpr RangeSet kExtendedPictographicSet{kExtendedPictographic};

// Combining marks that may stand on a U+00A0 base when nothing precedes them.
// Invisible format characters and variation selectors are deliberately absent.
constexpr std::array<CodePointRange, 22> kCombiningMarks = {{
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF},
    {0x05C1, 0x05C2}, {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A},
    {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4},
    {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0711, 0x0711}, {0x0730, 0x074A},
    {0x07A6, 0x07B0}, {0x07EB, 0x07F3}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x20D0, 0x20FF}, {0xFE20, 0xFE2F},
}};
static_assert(sorted_and_apart(kCombiningMarks));
constexpr RangeSet kCombiningMarksSet{kCombiningMarks};

// DEC Special Graphics replacements of 0x5F to 0x7E: line drawing and symbols.
constexpr std::uint32_t kDecGraphicsFirst = 0x5F;
constexpr std::array<std::uint32_t, 32> kDecSpecialGraphics = {{
    0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0,  // 0x5F-0x66
    0x00B1, 0x2424, 0x240B, 0x2518, 0x2510, 0x250C, 0x2514, 0x253C,  // 0x67-0x6E
    0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524, 0x2534,  // 0x6F-0x76
    0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,  // 0x77-0x7E
}};

constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

// Planes 0 to 3 hold nearly all text. For each block of 256 code points there,
// the index holds the run that covers the block's first code point, so a
// lookup bisects only the few runs of one block.
constexpr std::uint32_t kIndexedLimit = 0x40000;
constexpr unsigned kBlockShift = 8;
constexpr std::size_t kBlockCount = kIndexedLimit >> kBlockShift;
using width_table::kRuns;
static_assert(kRuns.front() >> 2 == 0, "the width runs must start at U+0000");
static_assert(kRuns.size() <= 0xFFFF, "run numbers must fit the block index");

constexpr auto kBlockFirstRun = [] {
  std::array<std::uint16_t, kBlockCount + 1> index{};
  std::size_t run = 0;
  for (std::size_t block = 0; block <= kBlockCount; ++block) {
    const auto block_start = static_cast<std::uint32_t>(block << kBlockShift);
    while (run + 1 < kRuns.size() && kRuns[run + 1] >> 2 <= block_start) ++run;
    index[block] = static_cast<std::uint16_t>(run);
  }
  return index;
}();

// The generated width of a code point up to U+10FFFF: that of the last run
// starting at or before it.
std::uint32_t table_width(std::uint32_t cp) {
  const auto key = width_table::run(cp, 3);
  const auto starts_by = [key](std::uint32_t run) { return run <= key; };
  if (cp >= kIndexedLimit) return *last_starting_by(kRuns.data(), kRuns.size(), starts_by) & 3;
  const auto block = cp >> kBlockShift;
  const std::size_t first = kBlockFirstRun[block];
  const std::size_t count = kBlockFirstRun[block + 1] - first + 1;
  return *last_starting_by(kRuns.data() + first, count, starts_by) & 3;
}

// The first rule that matches decides. The two classes that take a search
// come as functions, so that only the rules that are reached search.
template <typename WideEmoji, typename TableWidth>
constexpr std::uint32_t width_by_rules(std::uint32_t cp, WideEmoji wide_emoji, TableWidth table) {
  if (cp >= 0x20 && cp <= 0x7E) return 1;  // printable ASCII
  if ((cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7A3)) return 2;  // ideographs, Hangul
  if (cp == 0x10EEEE) return 1;
  if (wide_emoji(cp)) return 2;
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > kMaxCodePoint) return 0;  // not a scalar value
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return 0;              // C0, DEL, C1
  return table(cp);
}

}  // namespace

namespace width_lookup {

// Every block of planes 0 and 1, blocks that repeat stored once. The code points come in ascending order, so the wide
// emoji range and the run that hold each one are found by moving forward
// rather than by bisection.
const Table& table() {
  static const Table built = [] {
    Table t{};
    std::size_t distinct = 0;
    const CodePointRange* emoji = kWideEmoji.data();
    const CodePointRange* const emoji_end = emoji + kWideEmoji.size();
    const std::uint32_t* run = kRuns.data();
    const std::uint32_t* const last_run = run + kRuns.size() - 1;
    for (std::size_t block = 0; block < kBlockCount; ++block) {
      Table::Block words{};
      const auto first = static_cast<std::uint32_t>(block << kBlockShift);
      for (std::uint32_t i = 0; i < (1u << kBlockShift); ++i) {
        const std::uint32_t cp = first + i;
        while (emoji != emoji_end && emoji->last < cp) ++emoji;
        while (run != last_run && run[1] >> 2 <= cp) ++run;
        const bool wide_emoji = emoji != emoji_end && emoji->first <= cp;
        const std::uint32_t table_width_here = *run & 3;
        words[i] = static_cast<std::uint8_t>(width_by_rules(
            cp, [wide_emoji](std::uint32_t) { return wide_emoji; },
            [table_width_here](std::uint32_t) { return table_width_here; }));
      }
      const bool uniform = std::all_of(words.begin(), words.end(), [&](std::uint8_t w) { return w == words[0]; });
      // Blocks that a well-formed three-byte sequence never reaches (below
      // U+0800, and the surrogates) count as uneven, so that a decoder that
      // looks a block up here has checked the sequence's form too.
      const bool three_byte_form = block >= 0x8 && block < 0x100 && !(block >= 0xD8 && block <= 0xDF);
      t.uniform_width[block] = uniform && three_byte_form && (words[0] == 1 || words[0] == 2) ? words[0] : 0;
      std::size_t same = 0;
      while (same < distinct && t.blocks[same] != words) ++same;
      if (same == distinct) t.blocks[distinct++] = words;
      t.block_of[block] = static_cast<std::uint16_t>(same);
    }
    return t;
  }();
  return built;
}

}  // namespace width_lookup

std::uint32_t char_width(std::uint32_t cp) {
  return width_by_rules(cp, [](std::uint32_t c) { return kWideEmojiSet.contains(c); }, table_width);
}

bool is_wide_emoji(std::uint32_t cp) { return kWideEmojiSet.contains(cp); }

bool is_extended_pictographic(std::uint32_t cp) { return kExtendedPictographicSet.contains(cp); }

bool is_combining_mark(std::uint32_t cp) { return kCombiningMarksSet.contains(cp); }

std::uint32_t dec_special_graphics(std::uint32_t cp) {
  if (cp < kDecGraphicsFirst || cp >= kDecGraphicsFirst + kDecSpecialGraphics.size()) return cp;
  return kDecSpecialGraphics[cp - kDecGraphicsFirst];
}

}  // namespace quenlar
