#pragma once
// Splitting the parameter bytes of a control sequence into numbers.

#include <cstdint>
#include <string_view>
#include <vector>

namespace quenlar {

// Largest value of one parameter; further digits leave it there.
inline constexpr std::uint32_t kParamMax = 65535;

// Empties `out` and fills it with the ";"-separated values of `bytes`. Digits
// build a value (saturating at kParamMax); every byte other than a digit or
// ";" is passed over without ending the number, so "1:2" reads as 12. An
// empty value is 0, and there is always at least one value.
void parse_params(std::string_view bytes, std::vector<std::uint32_t>& out);

}  // namespace quenlar
