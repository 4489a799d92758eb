#pragma once
// The image data of a kitty graphics transmission: the payload decoded to
// bytes, and the pixel size those bytes give for the command's format.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vt/src/imgfmt/image_size.hpp"
#include "vt/src/screen/images/image_types.hpp"

namespace quenlar {

// Raw pixel data is accepted up to this size each way.
inline constexpr std::uint32_t kKittyMaxSide = 4096;
inline constexpr std::uint32_t kKittyFormatRgb = 24;
inline constexpr std::uint32_t kKittyFormatRgba = 32;
inline constexpr std::uint32_t kKittyFormatFile = 100;

// Converts `count` pixels of `stride` bytes to RGBA in `dst`: grey with
// stride 1 repeats the byte with alpha 255, grey with stride 2 or more takes
// alpha from the second byte, otherwise the first three bytes are RGB with
// alpha 255. False, with nothing written, when `src` holds fewer than
// count x stride bytes, `dst` fewer than 4 x count, or the stride is too
// small for the pixel kind.
bool expand_to_rgba(std::span<char> dst, std::string_view src, std::uint64_t count, std::uint64_t stride,
                    bool grey);

// The collected payload as bytes: lenient base64, then zlib when the command
// says "o=z". None when either fails.
std::optional<std::string> decode_kitty_payload(const KittyCommand& command, std::string_view payload);

// The length decode_kitty_payload would give, with the same failures, for
// data whose length is all that is read (raw pixels): compressed data is
// counted through a small buffer instead of being inflated into memory.
std::optional<std::uint64_t> kitty_payload_length(const KittyCommand& command, std::string_view payload);

// The pixel size the data gives for the command's format: for RGB (24) and
// RGBA (any format but 24 and 100) the command's width and height, each 1 to
// 4096, when the data holds that many pixels; for an encoded file (100) the
// size after decoding it. None when the data does not make an image.
std::optional<ImageSize> kitty_image_size(const KittyCommand& command, std::string_view data);

// The same for raw pixel data (any format but 100) known only by its length.
std::optional<ImageSize> kitty_raw_image_size(const KittyCommand& command, std::uint64_t length);

}  // namespace quenlar
