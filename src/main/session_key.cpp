/*
 * Makes the session key: fills kSessionKeyBytes random bytes, encodes them as unpadded base64, and
 * wipes the raw bytes with OPENSSL_cleanse before returning. A generator failure is passed on with
 * context.
 */
#include "src/main/session_key.hpp"

#include <openssl/crypto.h>

#include <array>

#include "src/main/random_bytes.hpp"
#include "vivo-core/src/base64.hpp"

namespace quenlar {

Result<std::string> make_session_key() {
  std::array<unsigned char, kSessionKeyBytes> raw{};
  if (auto filled = fill_random_bytes(raw); !filled) {
    return fail(std::move(filled.error()).context("making the session key"));
  }
  std::string key = base64_encode_unpadded(
      std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
  OPENSSL_cleanse(raw.data(), raw.size());
  return key;
}

}  // namespace quenlar
