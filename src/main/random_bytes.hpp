#pragma once
// Random bytes from a generator seeded by the operating system, for the
// session key: OpenSSL's on POSIX; on Windows the system's own preferred
// generator (BCryptGenRandom), and RtlGenRandom when that fails.

#include <span>

#include "src/common/error.hpp"

namespace quenlar {

// Fills every byte, or fails with the generator's reason (never a weaker
// source instead).
Result<void> fill_random_bytes(std::span<unsigned char> bytes);

}  // namespace quenlar
