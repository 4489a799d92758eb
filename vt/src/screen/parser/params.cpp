/*
 * Turns the parameter bytes of a control sequence into numbers that saturate at kParamMax.
 */
#include "vt/src/screen/parser/params.hpp"

namespace quenlar {

void parse_params(std::string_view bytes, std::vector<std::uint32_t>& out) {
  out.clear();
  std::uint32_t value = 0;
  for (const char ch : bytes) {
    if (ch >= '0' && ch <= '9') {
      value = value * 10 + static_cast<std::uint32_t>(ch - '0');
      // Clamping after every digit keeps value * 10 + 9 far below the uint32 limit.
      if (value > kParamMax) value = kParamMax;
    } else if (ch == ';') {
      out.push_back(value);
      value = 0;
    }
  }
  out.push_back(value);
}

}  // namespace quenlar
