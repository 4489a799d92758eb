// XTMODKEYS (CSI > 4 ; level m): the modifyOtherKeys level, its query form
// (CSI > 4 ; ? m) and its report.

#include <cstddef>
#include <string_view>

#include "vt/src/screen/replies/reply_format.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {

namespace {

// Longest field read as a number; longer fields are not numbers here.
constexpr std::size_t kFieldDigitsMax = 5;
// The only resource kept: modifyOtherKeys.
constexpr std::uint32_t kModifyOtherKeysResource = 4;
// Highest level kept.
constexpr std::uint32_t kModifyOtherKeysLevelMax = 2;

std::uint32_t field_value(std::string_view field) {
  std::uint32_t v = 0;
  for (const char ch : field) v = v * 10 + static_cast<std::uint32_t>(ch - '0');
  return v;
}

}  // namespace

void Screen::set_modify_other_keys() {
  std::string_view body = parser.csi_buffer;
  if (!body.empty() && body.front() == '>') body.remove_prefix(1);

  if (body.find('?') != std::string_view::npos) {
    if (body.substr(0, 2) == "4;") report_modify_other_keys();
    return;
  }
  for (const char ch : body) {
    if (!(ch >= '0' && ch <= '9') && ch != ';') return;
  }

  const std::size_t first_end = body.find(';');
  const std::string_view first = body.substr(0, first_end);
  if (first.empty() || first.size() > kFieldDigitsMax || field_value(first) != kModifyOtherKeysResource) return;

  if (first_end == std::string_view::npos) {
    modes.modify_other_keys.reset();
    return;
  }
  const std::string_view rest = body.substr(first_end + 1);
  const std::string_view second = rest.substr(0, rest.find(';'));
  if (second.empty() || second.size() > kFieldDigitsMax) {
    modes.modify_other_keys.reset();
    return;
  }
  const std::uint32_t level = field_value(second);
  if (level <= kModifyOtherKeysLevelMax) modes.modify_other_keys = static_cast<std::uint8_t>(level);
}

void Screen::report_modify_other_keys() {
  std::string reply = "\x1b[>4;";
  push_u32_decimal(reply, modes.modify_other_keys.value_or(0));
  reply += 'm';
  queues.replies += reply;
}

}  // namespace quenlar
