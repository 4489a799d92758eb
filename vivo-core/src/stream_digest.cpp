/*
 * Hashes bytes with SHA-256 through OpenSSL's one-shot EVP_Digest; check() ends the process unless
 * it succeeds and writes exactly 32 bytes.
 */
#include "vivo-core/src/stream_digest.hpp"

#include <openssl/evp.h>

#include "base/src/check.hpp"

namespace quenlar {

StreamDigest digest_of(std::string_view bytes) {
  StreamDigest digest{};
  unsigned int length = 0;
  check(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) == 1 &&
            length == digest.size(),
        "SHA-256");
  return digest;
}

}  // namespace quenlar
