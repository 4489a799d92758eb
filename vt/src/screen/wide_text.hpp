#pragma once
// Printing a run of double-width text in bulk: the CJK ideographs, Hangul
// syllables and kana, three bytes of UTF-8 each, from blocks of code points
// that are all two cells wide, four characters decoded and written at a
// time where the processor has the byte shuffle it takes.

#include <cstddef>
#include <cstdint>

#include "vt/src/screen/grid/cell.hpp"

namespace quenlar {

// Writes, from out on, the cells of the characters whose well-formed
// three-byte sequences follow one another from p, as long as each lies in a
// block whose code points are all two cells wide (`uniform_width`, indexed
// by code point / 256, holds 2 for those blocks): its code point and then a
// right half, both in `style`. Takes four characters at a time, at most
// `max` (a multiple of four), reading no byte at or past p + n, and returns
// how many it wrote; the caller prints whatever follows one by one. Writes
// nothing where the processor lacks the shuffle.
std::size_t write_wide_text(const std::uint8_t* p, std::size_t n, Cell* out, std::size_t max, StyleId style,
                            const std::uint8_t* uniform_width);

}  // namespace quenlar
