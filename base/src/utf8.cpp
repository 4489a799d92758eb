/*
 * Decodes strict UTF-8 by classifying the lead byte with lead_rule, which gives the sequence
 * length and the narrow range allowed for the second byte. That range alone rejects overlong
 * forms, surrogates and values above U+10FFFF. decode_utf8_scalar checks the second byte's range,
 * then each continuation byte, folding six bits per byte into the value. decode_last_utf8_scalar
 * walks back to a lead byte and reuses the forward decoder, and is_valid_utf8 steps through the
 * text with it.
 */
#include "base/src/utf8.hpp"

namespace quenlar {
namespace {

struct LeadRule {
  std::size_t length;
  unsigned char second_low;
  unsigned char second_high;
};

// Length and the allowed range of the second byte for a lead byte; length 0
// for a byte that can never start a sequence.
LeadRule lead_rule(unsigned char lead) {
  if (lead < 0x80) return {1, 0, 0};
  // Bytes 0x80 to 0xBF are continuations, and 0xC0 and 0xC1 could only encode values below 0x80,
  // so none of them starts a sequence.
  if (lead < 0xC2) return {0, 0, 0};
  if (lead < 0xE0) return {2, 0x80, 0xBF};
  // A second byte below 0xA0 would encode a value below U+0800 in three bytes, which is overlong;
  // for example, E0 9F BF is rejected.
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  // A second byte above 0x9F would give a surrogate between U+D800 and U+DFFF.
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead < 0xF0) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead < 0xF4) return {4, 0x80, 0xBF};
  // A second byte above 0x8F would exceed U+10FFFF.
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::optional<DecodedScalar> decode_utf8_scalar(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  const LeadRule rule = lead_rule(lead);
  // A truncated sequence fails here, so the loop below never reads past the end.
  if (rule.length == 0 || text.size() < rule.length) return std::nullopt;
  if (rule.length == 1) return DecodedScalar{lead, 1};
  const auto second = static_cast<unsigned char>(text[1]);
  if (second < rule.second_low || second > rule.second_high) return std::nullopt;
  static constexpr unsigned char kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
  std::uint32_t value = lead & kLeadMask[rule.length];
  for (std::size_t i = 1; i < rule.length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!is_continuation(byte)) return std::nullopt;
    // Worked example for E2 82 AC: the value starts at 0x02, becomes 0x82, then 0x20AC.
    value = (value << 6) | (byte & 0x3Fu);
  }
  return DecodedScalar{value, rule.length};
}

std::optional<DecodedScalar> decode_last_utf8_scalar(std::string_view text) {
  // A sequence is at most 4 bytes; walk back over continuation bytes to its lead.
  std::size_t start = text.size();
  for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    start = text.size() - back;
    if (!is_continuation(static_cast<unsigned char>(text[start]))) {
      const auto decoded = decode_utf8_scalar(text.substr(start));
      // The lengths must match: for C2 80 80 the lead is found three bytes back but decodes only
      // two, so the result is none.
      if (decoded && decoded->length == back) return decoded;
      return std::nullopt;
    }
  }
  // No lead byte was found within four bytes of the end.
  return std::nullopt;
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    if (static_cast<unsigned char>(text[0]) < 0x80) {
      text.remove_prefix(1);
      continue;
    }
    const auto decoded = decode_utf8_scalar(text);
    if (!decoded) return false;
    text.remove_prefix(decoded->length);
  }
  return true;
}

}  // namespace quenlar
