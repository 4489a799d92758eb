#include <gtest/gtest.h>

#include <png.h>

#include <cstdint>
#include <optional>
#include <string>

#include "vt/src/imgfmt/gif.hpp"
#include "vt/src/imgfmt/image_file.hpp"
#include "vt/src/imgfmt/jpeg.hpp"
#include "vt/src/imgfmt/png.hpp"
#include "vt/tests/support/heap_peak.hpp"
#include "vt/tests/support/image_encoders.hpp"

namespace quenlar {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// Small files that declare or expand to huge images: what each decoder holds
// at its peak stays near its own limit, or near nothing where no pixel is
// kept.
TEST(ImageMemory, HostileFilesStayWithinTheDecoderLimits) {
  const std::string text_bomb = testing::encode_png({4, 4, PNG_COLOR_TYPE_RGB, 8, false, false, 10, 7'900'000});
  const std::string pixel_bomb = testing::encode_png({4096, 4096, PNG_COLOR_TYPE_RGBA, 16});
  const std::string wide_gif = testing::encode_gif({3535, 3535, 0, 0, 1, 1});
  const std::string progressive = testing::encode_jpeg({4096, 3000, testing::JpegColour::Rgb, true, true});
  ASSERT_LT(text_bomb.size(), 2 * kMiB);
  const struct {
    const char* name;
    std::function<void()> work;
    std::uint64_t limit;
  } cases[] = {
      // 79 MB of compressed comments: the 64 MiB allocation budget stops them.
      {"PNG text chunks", [&] { EXPECT_TRUE(png_read_size(text_bomb).has_value()); }, 66 * kMiB},
      // 128 MiB of 16-bit pixels, decoded one row at a time.
      {"PNG pixels", [&] { EXPECT_TRUE(decode_image_file(pixel_bomb).has_value()); }, 2 * kMiB},
      // A 50 MB canvas that is never allocated.
      {"GIF canvas", [&] { EXPECT_TRUE(gif_decode(wide_gif).has_value()); }, 1 * kMiB},
      // 70 MiB of coefficients, refused at the 64 MiB memory limit.
      {"JPEG coefficients", [&] { EXPECT_FALSE(jpeg_decode(progressive).has_value()); }, 66 * kMiB},
  };
  for (const auto& c : cases) {
    const auto peak = testing::heap_peak_during(c.work);
    EXPECT_LE(peak, c.limit) << c.name;
  }
}

}  // namespace
}  // namespace quenlar
