#pragma once
// GIF through giflib's record-by-record calls: only the first frame is read,
// and its memory need is checked against a limit before any pixel is decoded.

#include <optional>
#include <string_view>

#include "vt/src/imgfmt/image_size.hpp"

namespace quenlar {

// Decodes the first frame and gives the logical screen size, which is the
// size of the image the frame is drawn on. Fails for data giflib cannot read,
// a logical screen side outside 1 to 4096, no frame before the end, a frame
// without any colour table, or a frame whose RGBA canvas and index raster
// together pass 50,000,000 bytes. The pixels are not kept.
std::optional<ImageSize> gif_decode(std::string_view bytes);

}  // namespace quenlar
