#pragma once
// Strict base64 of the standard alphabet (RFC 4648) without padding, as the
// session key is written: encoding for the announcement, decoding for the key.

#include <optional>
#include <string>
#include <string_view>

namespace quenlar {

// Base64 of the bytes without trailing "=".
std::string base64_encode_unpadded(std::string_view bytes);

// Decodes unpadded base64; none for any character outside the alphabet (an
// "=" included), a length of 4k+1, or non-zero unused low bits at the end.
std::optional<std::string> base64_decode_strict_unpadded(std::string_view text);

}  // namespace quenlar
