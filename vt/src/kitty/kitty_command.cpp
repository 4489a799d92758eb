/*
 * Turns the key list of a kitty graphics command into a KittyCommand through three tables of
 * member pointers: character keys, numeric keys with a per-key maximum, and boolean flags.
 * parse_kitty_keys walks the comma-separated items and hands each key and its value to apply.
 * apply searches the tables in that order and stops at the first match; a key in no table changes
 * nothing. Numbers are read once by read_number, saturating instead of overflowing, and only then
 * narrowed to the field's range.
 */
#include "vt/src/kitty/kitty_command.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace quenlar {
namespace {

// Used as per-key maxima below: ids may take any 32-bit unsigned value, while widths and heights
// stop at the largest int32.
constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kI32Max = std::numeric_limits<std::int32_t>::max();
// Digits saturate here before a sign and a key's range apply.
constexpr std::uint64_t kNumberSaturation = std::numeric_limits<std::int64_t>::max();

// The fallback is stored when the item has no value, so "a" alone or "a=" both set action to 't'.
struct CharKey {
  char key;
  char KittyCommand::*field;
  char fallback;  // an empty value
};

struct NumberKey {
  char key;
  std::uint32_t KittyCommand::*field;
  std::uint64_t max;
};

// AnyNonZeroDigit ignores the sign, so "m=-1" sets the flag; Positive needs no "-" and a magnitude
// above 0, so "C=-1" and "C=0" clear it.
enum class FlagRule { AnyNonZeroDigit, Positive };

struct FlagKey {
  char key;
  bool KittyCommand::*field;
  FlagRule rule;
};

constexpr CharKey kCharKeys[] = {
    {'a', &KittyCommand::action, 't'},
    {'t', &KittyCommand::medium, 'd'},
    {'o', &KittyCommand::compression, 0},
    {'d', &KittyCommand::delete_target, 'a'},
};

// Values are clamped to the max: "q=7" stores 2 and "c=99999" stores 10000, while any negative
// value stores 0.
constexpr NumberKey kNumberKeys[] = {
    {'f', &KittyCommand::format, 1000},
    {'i', &KittyCommand::image_id, kU32Max},
    {'I', &KittyCommand::image_number, kU32Max},
    {'p', &KittyCommand::placement_id, kU32Max},
    {'q', &KittyCommand::quiet, 2},
    {'s', &KittyCommand::width, kI32Max},
    {'v', &KittyCommand::height, kI32Max},
    {'c', &KittyCommand::columns, 10000},
    {'r', &KittyCommand::rows, 10000},
};

constexpr FlagKey kFlagKeys[] = {
    {'m', &KittyCommand::more, FlagRule::AnyNonZeroDigit},
    {'U', &KittyCommand::placeholder, FlagRule::AnyNonZeroDigit},
    {'C', &KittyCommand::cursor_policy, FlagRule::Positive},
};

// An optional "-", then the digits up to the first other byte.
struct ReadNumber {
  bool negative = false;
  std::uint64_t magnitude = 0;  // saturated
};

// Example: "-12x" gives negative with magnitude 12; "x", "" and "-" give magnitude 0.
ReadNumber read_number(std::string_view value) {
  ReadNumber n;
  std::size_t i = 0;
  if (i < value.size() && value[i] == '-') {
    n.negative = true;
    ++i;
  }
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    const auto digit = static_cast<std::uint64_t>(value[i] - '0');
    // The test keeps magnitude * 10 + digit within kNumberSaturation, so the uint64 never
    // overflows; once saturated the value stays there for every further digit.
    n.magnitude = n.magnitude > (kNumberSaturation - digit) / 10 ? kNumberSaturation : n.magnitude * 10 + digit;
  }
  return n;
}

// Character keys take only the first byte of the value ("a=query" stores 'q') and are matched
// before any number is read.
void apply(KittyCommand& command, char key, std::string_view value) {
  for (const CharKey& k : kCharKeys) {
    if (k.key == key) {
      command.*k.field = value.empty() ? k.fallback : value.front();
      return;
    }
  }
  const ReadNumber n = read_number(value);
  for (const NumberKey& k : kNumberKeys) {
    if (k.key == key) {
      // The cast cannot truncate, because every max in kNumberKeys is at most kU32Max.
      command.*k.field = n.negative ? 0 : static_cast<std::uint32_t>(std::min(n.magnitude, k.max));
      return;
    }
  }
  for (const FlagKey& k : kFlagKeys) {
    if (k.key == key) {
      command.*k.field = k.rule == FlagRule::AnyNonZeroDigit ? n.magnitude != 0 : !n.negative && n.magnitude > 0;
      return;
    }
  }
}

}  // namespace

KittyCommandText split_kitty_command(std::string_view command) {
  const std::size_t semicolon = command.find(';');
  if (semicolon == std::string_view::npos) return {command, {}};
  return {command.substr(0, semicolon), command.substr(semicolon + 1)};
}

// substr(0, npos) takes the rest when no comma is left. Empty items (",,") and items like "ab" are
// passed over. A repeated key overwrites its earlier value.
KittyCommand parse_kitty_keys(std::string_view keys) {
  KittyCommand command;
  while (true) {
    const std::size_t comma = keys.find(',');
    const std::string_view item = keys.substr(0, comma);
    if (item.size() == 1) {
      apply(command, item[0], {});
    } else if (item.size() >= 2 && item[1] == '=') {
      apply(command, item[0], item.substr(2));
    }
    if (comma == std::string_view::npos) break;
    keys.remove_prefix(comma + 1);
  }
  return command;
}

}  // namespace quenlar
