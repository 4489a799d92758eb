#include "src/main/session_key.hpp"

#include <openssl/err.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>

#include "vivo-core/src/base64.hpp"

namespace quenlar {

Result<std::string> make_session_key() {
  std::array<unsigned char, kSessionKeyBytes> raw{};
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) {
    std::array<char, 256> text{};
    ERR_error_string_n(ERR_get_error(), text.data(), text.size());
    return fail(Error(text.data()).context("making the session key"));
  }
  std::string key = base64_encode_unpadded(
      std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
  OPENSSL_cleanse(raw.data(), raw.size());
  return key;
}

}  // namespace quenlar
