#pragma once

#include <string_view>

namespace quenlar {

inline constexpr std::string_view kProgramName = "quenlar";
inline constexpr std::string_view kVersion = "0.6.1";
// Name and version as one text, as the identity and the version line show it.
inline constexpr std::string_view kNameAndVersion = "quenlar 0.6.1";

}  // namespace quenlar
