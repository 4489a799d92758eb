#pragma once
// Sets of code points as sorted lists of inclusive ranges, searched by
// bisection within the ranges of one block; the character classes of printing
// and joining are built from them.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quenlar::unicode_ranges {

struct CodePointRange {
  std::uint32_t first;
  std::uint32_t last;
};

// The fixed tables all end below plane 2, which bounds their block index.
constexpr std::uint32_t kRangeSetLimit = 0x20000;

// Bisection needs ranges in ascending order that neither overlap nor touch
// (touching ranges would have been merged).
constexpr bool sorted_and_apart(std::span<const CodePointRange> ranges) {
  if (ranges.empty() || ranges.back().last >= kRangeSetLimit) return false;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (ranges[i].first > ranges[i].last) return false;
    if (i > 0 && ranges[i - 1].last + 1 >= ranges[i].first) return false;
  }
  return true;
}

// The last of `count` sorted elements from `base` for which `starts_by` holds;
// it must hold for the first. Each step halves the candidates with a
// conditional move instead of a branch, so the cost does not depend on how
// predictable the text is.
template <typename T, typename StartsBy>
constexpr const T* last_starting_by(const T* base, std::size_t count, StartsBy starts_by) {
  while (count > 1) {
    const std::size_t half = count / 2;
    base = starts_by(base[half]) ? base + half : base;
    count -= half;
  }
  return base;
}

// A sorted range table with an index of where each block of 256 code points
// begins in it, so that a lookup bisects only the ranges of one block. The
// ranges must pass sorted_and_apart.
template <std::size_t N>
class RangeSet {
 public:
  constexpr explicit RangeSet(const std::array<CodePointRange, N>& ranges) : ranges_(ranges) {
    std::size_t i = 0;
    for (std::size_t block = 0; block < first_ending_in_block_.size(); ++block) {
      const auto block_start = static_cast<std::uint32_t>(block << kBlockShift);
      while (i < N && ranges_[i].last < block_start) ++i;
      first_ending_in_block_[block] = static_cast<std::uint8_t>(i);
    }
  }

  constexpr bool contains(std::uint32_t cp) const {
    if (cp < ranges_.front().first || cp > ranges_.back().last) return false;
    const auto block = cp >> kBlockShift;
    // Candidates: from the first range ending in or after this block to the
    // first one ending in or after the next, which may still start in this one.
    const std::size_t first = first_ending_in_block_[block];
    const std::size_t end = std::min<std::size_t>(first_ending_in_block_[block + 1] + 1, N);
    const auto* range = last_starting_by(ranges_.data() + first, end - first,
                                         [cp](const CodePointRange& r) { return r.first <= cp; });
    return range->first <= cp && cp <= range->last;
  }

 private:
  static constexpr unsigned kBlockShift = 8;
  static_assert(N < 256, "range numbers must fit the block index");

  std::array<CodePointRange, N> ranges_;
  std::array<std::uint8_t, (kRangeSetLimit >> kBlockShift) + 1> first_ending_in_block_{};
};

}  // namespace quenlar::unicode_ranges
