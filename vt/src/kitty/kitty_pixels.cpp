/*
 * Turns the payload of a kitty transmission into bytes, and those bytes into a pixel size.
 * decode_kitty_payload base64-decodes the payload and inflates it only for compression 'z'.
 * kitty_image_size hands format 100 to the image-file decoder and every other format to
 * kitty_raw_image_size, which checks only that the length covers width x height x stride.
 * expand_to_rgba separately rewrites pixel bytes as RGBA.
 */
#include "vt/src/kitty/kitty_pixels.hpp"

#include "vt/src/imgfmt/image_file.hpp"
#include "vt/src/imgfmt/zlib_inflate.hpp"
#include "vt/src/text/base64_lenient.hpp"

namespace quenlar {
namespace {

constexpr char kZlibCompression = 'z';
constexpr std::uint64_t kRgbStride = 3;
constexpr std::uint64_t kRgbaStride = 4;

bool side_in_range(std::uint32_t v) { return v >= 1 && v <= kKittyMaxSide; }

}  // namespace

bool expand_to_rgba(std::span<char> dst, std::string_view src, std::uint64_t count, std::uint64_t stride,
                    bool grey) {
  // Grey reads in[0], and in[1] only when the stride is 2 or more; RGB reads three bytes.
  if (stride < (grey ? 1u : 3u)) return false;
  // Both products are checked by division, so no count can overflow them.
  if (count > src.size() / stride || count > dst.size() / 4) return false;
  for (std::uint64_t n = 0; n < count; ++n) {
    const char* in = src.data() + n * stride;
    char* out = dst.data() + n * 4;
    if (grey) {
      out[0] = out[1] = out[2] = in[0];
      out[3] = stride == 1 ? '\xFF' : in[1];
    } else {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = '\xFF';
    }
  }
  return true;
}

std::optional<std::string> decode_kitty_payload(const KittyCommand& command, std::string_view payload) {
  auto bytes = base64_decode(payload);
  // A base64 failure returns none before compression is looked at; without 'z' the decoded bytes
  // come back unchanged.
  if (!bytes || command.compression != kZlibCompression) return bytes;
  return inflate_zlib(*bytes);
}

std::optional<ImageSize> kitty_image_size(const KittyCommand& command, std::string_view data) {
  if (command.format == kKittyFormatFile) return decode_image_file(data);
  return kitty_raw_image_size(command, data.size());
}

std::optional<ImageSize> kitty_raw_image_size(const KittyCommand& command, std::uint64_t length) {
  // Every format but 24 uses 4 bytes per pixel, including 32 and unknown values.
  const std::uint64_t stride = command.format == kKittyFormatRgb ? kRgbStride : kRgbaStride;
  if (!side_in_range(command.width) || !side_in_range(command.height)) return std::nullopt;
  // At most 4096 x 4096 x 4, so the product cannot overflow. Example: 2 x 3 RGB needs 18 bytes;
  // longer data is accepted.
  const std::uint64_t need = std::uint64_t{command.width} * command.height * stride;
  if (length < need) return std::nullopt;
  return ImageSize{static_cast<std::int32_t>(command.width), static_cast<std::int32_t>(command.height)};
}

}  // namespace quenlar
