#pragma once
// Compares what the independent emulator shows with a Screen of our own.
// Left out, because that emulator cannot show them: hyperlinks, underline
// styles and colours, synchronized-output atomicity, kitty keyboard flags,
// modifyOtherKeys, soft-wrap flags, the main screen behind the alternate one,
// and text whose width depends on the width table (only ASCII, CJK ideographs
// and combining accents are generated).

#include <string>

#include "tests/xterm/json_value.hpp"

namespace quenlar {
class Screen;
}

namespace quenlar::xterm {

// Empty when they agree, else the first few differences.
std::string compare_with_oracle(const Screen& want, const Json& got);

}  // namespace quenlar::xterm
