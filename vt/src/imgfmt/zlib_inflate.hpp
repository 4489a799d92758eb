#pragma once
// zlib (RFC 1950) decompression into a growing buffer with an output limit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenlar {

// The most a compressed payload may expand to: a 4096 x 4096 RGBA image.
inline constexpr std::uint64_t kInflateLimit = 64ull * 1024 * 1024;

// The decompressed bytes of one zlib stream (bytes after its end are passed
// over); none for a damaged or truncated stream or output above kInflateLimit.
// The buffer starts at twice the input size and doubles as needed.
std::optional<std::string> inflate_zlib(std::string_view compressed);

// The length inflate_zlib would give, with the same failures, found through a
// small reusable buffer: for data whose length is all that matters.
std::optional<std::uint64_t> inflated_size(std::string_view compressed);

}  // namespace quenlar
