#include "vt/src/screen/wide_text.hpp"

#include <bit>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quenlar {

#if defined(__x86_64__)

namespace {

// Cells are written as words: the character in the low half, the style id in
// the high half.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(Cell) == 8 && std::bit_cast<std::uint64_t>(Cell(0x41, 7)) == (std::uint64_t{7} << 32 | 0x41));

// Four sequences from one 16-byte load: the shape of their twelve bytes
// checked at once, each moved into a lane of its own by a shuffle and its
// payload bits put together there; then their blocks looked up (which also
// turns away overlong forms and surrogates), and the eight cells written as
// four 16-byte stores.
[[gnu::target("ssse3")]] std::size_t write_with_shuffles(const std::uint8_t* p, std::size_t n, Cell* out,
                                                         std::size_t max, StyleId style,
                                                         const std::uint8_t* uniform_width) {
  const auto byte = [](unsigned v) { return static_cast<char>(v); };
  const __m128i shape_bits = _mm_setr_epi8(byte(0xF0), byte(0xC0), byte(0xC0), byte(0xF0), byte(0xC0), byte(0xC0),
                                           byte(0xF0), byte(0xC0), byte(0xC0), byte(0xF0), byte(0xC0), byte(0xC0),
                                           0, 0, 0, 0);
  const __m128i shape = _mm_setr_epi8(byte(0xE0), byte(0x80), byte(0x80), byte(0xE0), byte(0x80), byte(0x80),
                                      byte(0xE0), byte(0x80), byte(0x80), byte(0xE0), byte(0x80), byte(0x80), 0, 0, 0,
                                      0);
  // Lane i, from its low byte up: the last, middle and lead byte of
  // sequence i, then zero.
  const __m128i to_lanes = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m128i payload = _mm_set1_epi32(0x000F3F3F);
  const __m128i low_six = _mm_set1_epi32(0x3F);
  const __m128i middle_six = _mm_set1_epi32(0xFC0);
  const __m128i top_four = _mm_set1_epi32(0xF000);
  const __m128i to_blocks = _mm_setr_epi8(1, 5, 9, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i styles = _mm_set1_epi32(static_cast<int>(style));
  const __m128i tails = _mm_set1_epi32(static_cast<int>(kWideTail));
  std::size_t count = 0;
  for (std::size_t at = 0; count + 4 <= max && at + 16 <= n; at += 12, count += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, shape_bits), shape)) != 0xFFFF) break;
    const __m128i lanes = _mm_and_si128(_mm_shuffle_epi8(v, to_lanes), payload);
    const __m128i cps = _mm_or_si128(_mm_and_si128(lanes, low_six),
                                     _mm_or_si128(_mm_and_si128(_mm_srli_epi32(lanes, 2), middle_six),
                                                  _mm_and_si128(_mm_srli_epi32(lanes, 4), top_four)));
    // The block of each, the second byte of its lane, in one word. An
    // overlong form or a surrogate lies in a block that is not uniformly
    // wide, so this check is the form's too.
    const auto blocks = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi8(cps, to_blocks)));
    if ((uniform_width[blocks & 0xFF] & uniform_width[blocks >> 8 & 0xFF] & uniform_width[blocks >> 16 & 0xFF] &
         uniform_width[blocks >> 24]) != 2)
      break;
    // Each character, then its right half, each with the style above it.
    const __m128i first_two = _mm_unpacklo_epi32(cps, tails);  // cp0 tail cp1 tail
    const __m128i last_two = _mm_unpackhi_epi32(cps, tails);   // cp2 tail cp3 tail
    Cell* cells = out + 2 * count;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), _mm_unpacklo_epi32(first_two, styles));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 2), _mm_unpackhi_epi32(first_two, styles));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 4), _mm_unpacklo_epi32(last_two, styles));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 6), _mm_unpackhi_epi32(last_two, styles));
  }
  return count;
}

}  // namespace

std::size_t write_wide_text(const std::uint8_t* p, std::size_t n, Cell* out, std::size_t max, StyleId style,
                            const std::uint8_t* uniform_width) {
  static const bool has_shuffles = __builtin_cpu_supports("ssse3");
  return has_shuffles ? write_with_shuffles(p, n, out, max, style, uniform_width) : 0;
}

#else

std::size_t write_wide_text(const std::uint8_t*, std::size_t, Cell*, std::size_t, StyleId, const std::uint8_t*) {
  return 0;
}

#endif

}  // namespace quenlar
