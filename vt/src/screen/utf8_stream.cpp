// The stream decoder: well-formed sequences as the Unicode Standard's table
// of them defines, one U+FFFD per byte of anything else, and an incomplete
// sequence at the end held back.

#include "vt/src/screen/utf8_stream.hpp"

namespace quenlar {

namespace {

struct LeadInfo {
  std::uint8_t length;  // 0: not a lead byte
  std::uint8_t second_low;
  std::uint8_t second_high;
};

constexpr LeadInfo lead_info(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

constexpr bool is_continuation(std::uint8_t b) { return b >= 0x80 && b <= 0xBF; }

}  // namespace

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
    const LeadInfo lead = lead_info(p[i]);
    if (lead.length == 0) {
      out.push_back(kReplacementChar);
      ++i;
      continue;
    }
    const std::size_t left = n - i;
    if (left < lead.length) {
      // Too few bytes: hold the tail back when what is there could still
      // become a well-formed sequence.
      bool could_complete = true;
      if (left >= 2) {
        could_complete = p[i + 1] >= lead.second_low && p[i + 1] <= lead.second_high;
        for (std::size_t k = 2; could_complete && k < left; ++k) could_complete = is_continuation(p[i + k]);
      }
      if (could_complete) return i;
      out.push_back(kReplacementChar);
      ++i;
      continue;
    }
    bool ok = p[i + 1] >= lead.second_low && p[i + 1] <= lead.second_high;
    for (std::size_t k = 2; ok && k < lead.length; ++k) ok = is_continuation(p[i + k]);
    if (!ok) {
      out.push_back(kReplacementChar);
      ++i;
      continue;
    }
    std::uint32_t cp = p[i] & (0xFFu >> (lead.length + 1));
    for (std::size_t k = 1; k < lead.length; ++k) cp = (cp << 6) | (p[i + k] & 0x3Fu);
    out.push_back(cp);
    i += lead.length;
  }
  return n;
}

}  // namespace quenlar
