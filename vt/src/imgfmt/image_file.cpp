#include "vt/src/imgfmt/image_file.hpp"

#include <cstdint>

#include "vt/src/imgfmt/gif.hpp"
#include "vt/src/imgfmt/jpeg.hpp"
#include "vt/src/imgfmt/png.hpp"

namespace quenlar {
namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";
constexpr std::string_view kJpegStart = "\xFF\xD8\xFF";
constexpr std::string_view kGifStart = "GIF8";
// The GIF logical screen size sits in bytes 6 to 9, after "GIF87a" or "GIF89a".
constexpr std::size_t kGifScreenEnd = 10;
// The shortest GIF the decoder is tried on: the whole version text.
constexpr std::size_t kGifDecodeMinimum = 6;

std::optional<ImageSize> within_limits(std::optional<ImageSize> size) {
  if (!size) return std::nullopt;
  if (size->width < 1 || size->width > kImageFileMaxSide || size->height < 1 ||
      size->height > kImageFileMaxSide) {
    return std::nullopt;
  }
  return size;
}

std::int32_t little_endian_u16(std::string_view bytes, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<unsigned char>(bytes[at]) |
                                   (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

}  // namespace

std::optional<ImageSize> probe_image_size(std::string_view bytes) {
  if (bytes.starts_with(kPngSignature)) return within_limits(png_read_size(bytes));
  if (bytes.starts_with(kJpegStart)) return within_limits(jpeg_read_size(bytes));
  if (bytes.size() >= kGifScreenEnd && bytes.starts_with(kGifStart)) {
    return within_limits(ImageSize{little_endian_u16(bytes, 6), little_endian_u16(bytes, 8)});
  }
  return std::nullopt;
}

std::optional<ImageSize> decode_image_file(std::string_view bytes) {
  // The side limit also bounds a decoded image at 16,777,216 pixels.
  if (bytes.starts_with(kPngSignature)) return within_limits(png_decode(bytes));
  if (bytes.starts_with(kJpegStart)) return within_limits(jpeg_decode(bytes));
  if (bytes.size() >= kGifDecodeMinimum && bytes.starts_with(kGifStart)) return within_limits(gif_decode(bytes));
  return std::nullopt;
}

}  // namespace quenlar
