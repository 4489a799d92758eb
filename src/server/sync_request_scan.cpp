/*
 * Runs a small state machine over shell output whose state survives between calls:
 * sets_sync_output skips plain text with a search for ESC and hands each byte after it to step,
 * which follows the sequence and the private list's numbers until a final byte returns the phase
 * to Text.
 */
#include "src/server/sync_request_scan.hpp"

#include <algorithm>
#include <cstring>

namespace quenlar {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1A;
constexpr std::uint32_t kSyncOutputMode = 2026;
// A number of the list stops growing here, as the emulator's do, so a long
// run of digits never wraps around to 2026.
constexpr std::uint32_t kValueLimit = 65535;

// Parameter and intermediate bytes; DEL is collected with them.
constexpr bool is_parameter(unsigned char byte) {
  return (byte >= 0x20 && byte <= 0x3F) || byte == 0x7F;
}
constexpr bool is_final(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

bool SyncRequestScanner::sets_sync_output(std::string_view bytes) {
  bool sets = false;
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at != end) {
    if (phase_ == Phase::Text) {
      const void* escape = std::memchr(at, kEsc, static_cast<std::size_t>(end - at));
      // No ESC is left, so the rest is text and the phase stays Text for the next chunk.
      if (escape == nullptr) break;
      at = static_cast<const char*>(escape) + 1;
      phase_ = Phase::Escape;
      continue;
    }
    // A completed set is recorded, but scanning goes on, so the phase is right for the next chunk.
    if (step(static_cast<unsigned char>(*at))) sets = true;
    ++at;
  }
  return sets;
}

bool SyncRequestScanner::step(unsigned char byte) {
  if (byte == kEsc) {
    phase_ = Phase::Escape;
    return false;
  }
  if (byte == kCan || byte == kSub) {
    phase_ = Phase::Text;
    return false;
  }
  // C0 controls other than ESC, CAN and SUB leave the phase and the number being read untouched.
  if (byte < 0x20) return false;  // executed; the sequence goes on
  switch (phase_) {
    case Phase::Escape:
      phase_ = byte == '[' ? Phase::CsiStart : Phase::Text;
      return false;
    case Phase::CsiStart:
      if (byte == '?') {
        phase_ = Phase::PrivateList;
        value_ = 0;
        list_has_mode_ = false;
      } else if (is_parameter(byte) || is_final(byte)) {
        phase_ = is_final(byte) ? Phase::Text : Phase::OtherCsi;
      }
      return false;
    case Phase::PrivateList:
      if (byte >= '0' && byte <= '9') {
        // Example: the digits 2, 0, 2, 6 give 2, 20, 202, 2026; a longer run stops at 65535.
        value_ = std::min(value_ * 10 + static_cast<std::uint32_t>(byte - '0'), kValueLimit);
      } else if (byte == ';') {
        // A finished number counts, so both "?1049;2026h" and "?2026;25h" report a set.
        list_has_mode_ = list_has_mode_ || value_ == kSyncOutputMode;
        value_ = 0;
      } else if (is_final(byte)) {
        phase_ = Phase::Text;
        // Only 'h' sets; 'l' or any other final byte closes the list without reporting.
        return byte == 'h' && (list_has_mode_ || value_ == kSyncOutputMode);
      }
      return false;
    case Phase::OtherCsi:
      if (is_final(byte)) phase_ = Phase::Text;
      return false;
    case Phase::Text:
      break;
  }
  return false;
}

}  // namespace quenlar
