#pragma once
// The session key: 16 random bytes, shown as 22 characters of unpadded base64.

#include <string>

#include "src/common/error.hpp"

namespace quenlar {

inline constexpr std::size_t kSessionKeyBytes = 16;

// A new key from the system-seeded generator; an error when it cannot give
// random bytes (never a weaker source instead). Only the text leaves here.
Result<std::string> make_session_key();

}  // namespace quenlar
