#pragma once
// Operating system commands: the parts of Screen::osc_dispatch that stand on
// their own and that tests and other families call directly.

#include <cstdint>
#include <string_view>

#include "vt/src/screen/screen.hpp"

namespace quenlar {

// What an OSC 9 payload asks for.
struct Osc9Action {
  enum class Kind : std::uint8_t { Notify, SetCwd, Progress, Ignore };
  Kind kind = Kind::Ignore;
  std::string_view path;    // SetCwd: the working directory, quotes removed
  ProgressUpdate progress;  // Progress
  friend bool operator==(const Osc9Action&, const Osc9Action&) = default;
};

// Sorts an OSC 9 payload into a notification, a working directory, a progress
// update, or one of the other OSC 9 forms that are ignored.
Osc9Action parse_osc9(std::string_view payload);

// Most bytes of a title or icon name; a longer one is ignored whole.
inline constexpr std::size_t kTitleLimit = 4096;
// Most bytes of a working directory; a longer one is refused.
inline constexpr std::size_t kCwdLimit = 4096;

}  // namespace quenlar
