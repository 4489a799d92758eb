// The stream decoder: well-formed sequences as the Unicode Standard's table
// of them defines, one U+FFFD per byte of anything else, and an incomplete
// sequence at the end held back.

#include "vt/src/screen/parser/utf8_stream.hpp"

namespace quenlar {

// Waits for more bytes while they could still complete the sequence.
Utf8Unit decode_utf8_unfinished(const std::uint8_t* p, std::size_t left) {
  using namespace utf8_detail;
  const LeadInfo lead = lead_info(p[0]);
  bool ok = left < 2 || (p[1] >= lead.second_low && p[1] <= lead.second_high);
  for (std::size_t k = 2; ok && k < left; ++k) ok = is_continuation(p[k]);
  return ok ? Utf8Unit{0, 0} : Utf8Unit{kReplacementChar, 1};
}

std::size_t decode_utf8_stream(std::string_view bytes, std::vector<std::uint32_t>& out) {
  out.clear();
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      std::size_t j = i;
      while (j < n && p[j] < 0x80) ++j;
      for (; i < j; ++i) out.push_back(p[i]);
      continue;
    }
    const Utf8Unit unit = decode_utf8_unit(p + i, n - i);
    if (unit.length == 0) return i;  // held back: more bytes may complete it
    out.push_back(unit.cp);
    i += unit.length;
  }
  return n;
}

}  // namespace quenlar
