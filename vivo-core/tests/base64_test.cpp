/*
 * Checks the unpadded base64 helpers: every listed vector encodes and decodes back, and the strict
 * decoder rejects text that is not canonical.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vivo-core/src/base64.hpp"

namespace quenlar {
namespace {

TEST(KeyBase64, EncodesWithoutPaddingAndRoundTrips) {
  // RFC 4648 test vectors, padding removed.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg"},         {"fo", "Zm8"},       {"foo", "Zm9v"},
      {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64_encode_unpadded(plain), encoded);
    EXPECT_EQ(base64_decode_strict_unpadded(encoded), plain);
  }
  // Sixteen bytes are 128 bits, which need ceil(128 / 6) = 22 characters.
  const std::string sixteen(16, '\xFF');
  EXPECT_EQ(base64_encode_unpadded(sixteen).size(), 22u);
}

TEST(KeyBase64, RejectsNonCanonicalText) {
  // These are rejected: five characters, non-zero unused bits, padding, whitespace and the
  // URL-safe alphabet.
  for (const std::string bad : {"Zm9vY", "Zh", "Zm9=", "Zm 9v", "Zm9v\n", "Zm-_"}) {
    EXPECT_EQ(base64_decode_strict_unpadded(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace quenlar
