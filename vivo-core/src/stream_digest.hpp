#pragma once
// A digest that stands for a byte string where keeping the string itself
// would cost its size: two strings with equal digests are taken to be equal.
// SHA-256, so two different strings of one digest are no case to plan for.

#include <array>
#include <cstddef>
#include <string_view>

namespace quenlar {

inline constexpr std::size_t kStreamDigestBytes = 32;
using StreamDigest = std::array<unsigned char, kStreamDigestBytes>;

StreamDigest digest_of(std::string_view bytes);

}  // namespace quenlar
