#pragma once
// Encoded image files (PNG, JPEG, GIF) told apart by their first bytes: the
// size read from the headers alone, and the size after a full decode.

#include <optional>
#include <string_view>

#include "vt/src/imgfmt/image_size.hpp"

namespace quenlar {

// The sides that placement accepts from an encoded file.
inline constexpr std::int32_t kImageFileMaxSide = 4096;

// The pixel size from the headers, without decoding: a PNG's header, a JPEG's
// frame header or a GIF's logical screen. None for any other data, data the
// decoder rejects, or a side outside 1 to 4096.
std::optional<ImageSize> probe_image_size(std::string_view bytes);

// The pixel size after decoding the image (the first frame of a GIF), so that
// data the decoders cannot read fails. None for any other data or a side
// outside 1 to 4096.
std::optional<ImageSize> decode_image_file(std::string_view bytes);

}  // namespace quenlar
