#pragma once
// The text of a kitty graphics command (what follows the "G" of the APC
// string): its keys, parsed and limited to their ranges, and its payload.

#include <string_view>

#include "vt/src/screen/images/image_types.hpp"

namespace quenlar {

struct KittyCommandText {
  std::string_view keys;
  std::string_view payload;  // empty without a ";"
};

// Splits at the first ";".
KittyCommandText split_kitty_command(std::string_view command);

// Parses "k=v,k=v" items. An item is one key character alone (an empty
// value) or a key character, "=" and a value; items of any other shape and
// unknown keys are passed over. Keys not given keep their defaults.
KittyCommand parse_kitty_keys(std::string_view keys);

}  // namespace quenlar
