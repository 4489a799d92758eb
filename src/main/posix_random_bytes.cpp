/*
 * Fills the buffer with OpenSSL's RAND_bytes. On failure, the error is the text of OpenSSL's
 * queued error code, with no other source tried.
 */
#include <openssl/err.h>
#include <openssl/rand.h>

#include <array>

#include "src/main/random_bytes.hpp"

namespace quenlar {

Result<void> fill_random_bytes(std::span<unsigned char> bytes) {
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1) return {};
  std::array<char, 256> text{};
  ERR_error_string_n(ERR_get_error(), text.data(), text.size());
  return fail(Error(text.data()));
}

}  // namespace quenlar
