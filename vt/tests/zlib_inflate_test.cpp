/*
 * Checks inflate_zlib and inflated_size on streams made by the test encoder deflate_zlib. The
 * output cap kInflateLimit is tested at its exact edge, and a set of intact, padded, truncated and
 * corrupted inputs checks that both functions agree on the length and on every failure.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vt/src/imgfmt/zlib_inflate.hpp"
#include "vt/tests/support/image_encoders.hpp"

namespace quenlar {
namespace {

using testing::deflate_zlib;

// A run of one repeated byte compresses to a short stream, so the refusal here comes from the
// output size reaching kInflateLimit plus one, not from a large input.
TEST(InflateZlib, AcceptsOutputUpToTheLimitAndRefusesOneByteMore) {
  const std::string at_limit(kInflateLimit, 'x');
  const auto inflated = inflate_zlib(deflate_zlib(at_limit));
  ASSERT_TRUE(inflated.has_value());
  EXPECT_EQ(inflated->size(), kInflateLimit);
  EXPECT_EQ(*inflated, at_limit);
  EXPECT_EQ(inflate_zlib(deflate_zlib(at_limit + "x")), std::nullopt);
  EXPECT_EQ(inflated_size(deflate_zlib(at_limit)), kInflateLimit);
  EXPECT_EQ(inflated_size(deflate_zlib(at_limit + "x")), std::nullopt);
}

TEST(InflateZlib, ReadsOneStreamAndRefusesDamage) {
  const std::string text = "inline image pixels " + std::string(5000, '\x01') + " end";
  const std::string stream = deflate_zlib(text);
  std::string bad_check = stream;
  // Flipping the lowest bit of the last byte damages the Adler-32 checksum that ends a zlib
  // stream, while the deflate data before it stays valid.
  bad_check.back() = static_cast<char>(bad_check.back() ^ 1);
  std::string bad_header = stream;
  // 0x79 has a low nibble of 9, a compression method other than deflate's 8, so the header itself
  // is rejected.
  bad_header[0] = '\x79';
  const struct {
    const char* name;
    std::string bytes;
    std::optional<std::string> out;
  } cases[] = {
      {"whole stream", stream, text},
      {"bytes after the end are passed over", stream + "trailing", text},
      {"empty output", deflate_zlib(""), ""},
      {"no input", "", std::nullopt},
      {"cut stream", stream.substr(0, stream.size() / 2), std::nullopt},
      {"cut checksum", stream.substr(0, stream.size() - 1), std::nullopt},
      {"bad checksum", bad_check, std::nullopt},
      {"bad header", bad_header, std::nullopt},
      {"raw text", "not compressed at all", std::nullopt},
  };
  // Each case runs through both functions, and the expected size is taken from the expected
  // output, so one failure must show in both.
  for (const auto& c : cases) {
    EXPECT_EQ(inflate_zlib(c.bytes), c.out) << c.name;
    // Counting gives the same length and the same failures.
    EXPECT_EQ(inflated_size(c.bytes), c.out ? std::optional<std::uint64_t>(c.out->size()) : std::nullopt) << c.name;
  }
}

}  // namespace
}  // namespace quenlar
