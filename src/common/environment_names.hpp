#pragma once
// How the system compares the names of environment variables: exactly on
// POSIX; on Windows without regard to case, so that Path and PATH name one
// variable (ASCII letters are folded, as every name the program uses is
// ASCII).

#include <algorithm>
#include <string_view>

namespace quenlar {

#if defined(_WIN32)
inline constexpr bool kEnvironmentNamesIgnoreCase = true;
#else
inline constexpr bool kEnvironmentNamesIgnoreCase = false;
#endif

// ASCII letters folded: Windows' rule, also for code that applies Windows'
// rules on any build (the registry's environment).
constexpr bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return fold(x) == fold(y); });
}

constexpr bool same_environment_name(std::string_view a, std::string_view b) {
  if constexpr (!kEnvironmentNamesIgnoreCase) {
    return a == b;
  } else {
    return same_name_ignoring_case(a, b);
  }
}

}  // namespace quenlar
