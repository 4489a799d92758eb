#pragma once
// SGR sequences seen lately and what each made of the pen. A program sends
// its few changes of colour again and again; the same parameter bytes met
// by the same pen are then neither parsed nor looked up in the style table
// again: the pen and its style id come from here. Two ways per set, chosen
// by a hash of the pen's id and the bytes, the one used last first. A
// sequence is kept the second time it is seen lately, so a stream of
// sequences seen once (a colour of its own per cell) costs a note of each
// and leaves the changes that come back where they are. The storage is made
// on the first sequence kept, so a Screen that never prints (a snapshot's)
// holds none. The ids it holds count as held in a collection.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vt/src/screen/grid/style_table.hpp"

namespace quenlar {

// The parameter bytes of a short plain SGR as the cache keys them: the
// digits and ";" before the "m", at most kMaxBytes of them, in two words
// with the bytes past them zero. Length 0 with found false: not such a
// sequence (found with length 0 is "\e[m").
struct SgrKey {
  static constexpr std::size_t kMaxBytes = 15;
  std::uint64_t words[2] = {0, 0};
  std::uint32_t length = 0;
  bool found = false;
};

// The key of the plain SGR whose parameter bytes start at p (after ESC [),
// when its "m" lies among the first 16 bytes and every byte before it is a
// digit or ";". Needs 16 readable bytes; with fewer it finds nothing, and
// the caller parses.
inline SgrKey sgr_key(const std::uint8_t* p, std::size_t n) {
  SgrKey k;
  if (n < 16) return k;
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const auto finals = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('m'))));
  if (finals == 0) return k;
  const auto length = static_cast<unsigned>(__builtin_ctz(finals));
  // Digits and ";" are 0x30 to 0x3B: moved to the signed range, above 0x2F
  // and below 0x3C, with ":" (0x3A) not among them.
  const __m128i flipped = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80)));
  const __m128i in_range = _mm_and_si128(_mm_cmpgt_epi8(flipped, _mm_set1_epi8(static_cast<char>(0x2F ^ 0x80))),
                                         _mm_cmplt_epi8(flipped, _mm_set1_epi8(static_cast<char>(0x3C ^ 0x80))));
  const __m128i plain = _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(':')), in_range);
  const unsigned before = (1u << length) - 1;
  if ((static_cast<unsigned>(_mm_movemask_epi8(plain)) & before) != before) return k;
  // The bytes from the "m" on are not the key's.
  alignas(16) static constexpr std::uint8_t kKeep[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep + 16 - length));
  const __m128i bytes = _mm_and_si128(v, keep);
  k.words[0] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes));
  k.words[1] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bytes, bytes)));
#else
  unsigned length = 0;
  while (length < 16 && p[length] != 'm') {
    if (!((p[length] >= '0' && p[length] <= '9') || p[length] == ';')) return k;
    ++length;
  }
  if (length == 16) return k;
  std::uint8_t bytes[16] = {};
  std::memcpy(bytes, p, length);
  std::memcpy(k.words, bytes, sizeof bytes);
#endif
  k.length = length;
  k.found = true;
  return k;
}

class SgrCache {
 public:
  // Sequences kept: far more than the colour changes a program takes turns
  // with, and about a thousand in all, so that even output that cycles
  // through hundreds of them finds them again.
  static constexpr std::size_t kSets = 512;
  static constexpr std::size_t kWays = 2;

  struct Entry {
    std::uint64_t words[2] = {0, 0};
    StyleId from = kNoId;
    std::uint32_t length = 0;
    Style to{};  // the pen after the sequence, style flags only
    StyleId to_id = kDefaultStyleId;
  };

  // What the sequence made of a pen of id `from`, or nullptr. A hit becomes
  // its set's first way.
  const Entry* find(StyleId from, const SgrKey& k) {
    if (slots_.empty()) return nullptr;
    Entry* set = &slots_[set_of(hash_of(from, k)) * kWays];
    const auto same = [&](const Entry& e) {
      return e.from == from && e.length == k.length && e.words[0] == k.words[0] && e.words[1] == k.words[1];
    };
    if (same(set[0])) return &set[0];
    if (!same(set[1])) return nullptr;
    std::swap(set[0], set[1]);
    return &set[0];
  }

  // Keeps what the sequence made of the pen, the second time it is seen
  // lately.
  void insert(StyleId from, const SgrKey& k, const Style& to, StyleId to_id) {
    if (seen_.empty()) seen_.resize(kSeen);
    const std::uint64_t h = hash_of(from, k);
    // First seen: only noted.
    const auto note = static_cast<std::uint32_t>(h) | 1;
    if (std::uint32_t& seen = seen_[(h >> 32) % kSeen]; seen != note) {
      seen = note;
      return;
    }
    if (slots_.empty()) slots_.resize(kSets * kWays);
    // The new sequence takes the first way; the one used last moves to the
    // second, dropping the one used before it.
    Entry* set = &slots_[set_of(h) * kWays];
    set[1] = set[0];
    set[0] = Entry{{k.words[0], k.words[1]}, from, k.length, to, to_id};
  }

  void clear() {
    slots_ = {};
    seen_ = {};
  }
  void mark(StyleMarks& marks) const {
    for (const Entry& e : slots_) {
      if (e.from == kNoId) continue;
      marks.mark(e.from);
      marks.mark(e.to_id);
    }
  }

  static constexpr StyleId kNoId = 0xFFFFFFFF;

 private:
  static std::uint64_t hash_of(StyleId from, const SgrKey& k) {
    const std::uint64_t h = k.words[0] * 0x9E3779B97F4A7C15ull ^ k.words[1] * 0xC2B2AE3D27D4EB4Full;
    return h ^ (std::uint64_t{from} << 8 | k.length) * 0x165667B19E3779F9ull;
  }
  static std::size_t set_of(std::uint64_t h) { return static_cast<std::size_t>(h >> 55) % kSets; }

  // Notes of the sequences seen lately: the low word of their hash, odd.
  static constexpr std::size_t kSeen = 1024;

  std::vector<Entry> slots_;  // empty until the first sequence is kept
  std::vector<std::uint32_t> seen_;
};

}  // namespace quenlar
