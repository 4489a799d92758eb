#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vt/src/text/base64_lenient.hpp"

namespace quenlar {
namespace {

TEST(LenientBase64, DecodesTheStandardAlphabet) {
  const struct {
    std::string text;
    std::optional<std::string> out;
  } cases[] = {
      // RFC 4648 vectors, padded and unpadded.
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9vYmFy", "foobar"},
      {"Zm9vYmE", "fooba"},
      // Leftover bits are dropped without a check.
      {"Zm9", "fo"},
      {"Zg", "f"},
      {"Z", ""},
      {"Zh", "f"},
      // White space anywhere.
      {" Zm\t9v\r\nYm Fy\n", "foobar"},
      // The first "=" ends the text, whatever follows.
      {"Zg=!!!", "f"},
      {"Zm9v=Zm9v", "foo"},
      {"=", ""},
      // Bytes outside the alphabet before the "=".
      {"Zm9v!", std::nullopt},
      {"Zm-_", std::nullopt},
      {"Zm9v\v", std::nullopt},
      {std::string("Zm\0v", 4), std::nullopt},
      {"\xC3\xA9", std::nullopt},
      {"+/+/", "\xFB\xFF\xBF"},
  };
  for (const auto& c : cases) EXPECT_EQ(base64_decode(c.text), c.out) << c.text;
}

}  // namespace
}  // namespace quenlar
