#pragma once
// PNG through libpng, under a 64 MiB allocation budget, with no message ever
// printed: errors and warnings stay inside the decoder.

#include <optional>
#include <string_view>

#include "vt/src/imgfmt/image_size.hpp"

namespace quenlar {

// The size from the header (every chunk before the image data is read and
// checked); none for data libpng cannot read or a side above 4096.
std::optional<ImageSize> png_read_size(std::string_view bytes);

// Decodes every row of the image (palettes and sub-byte samples expanded,
// 16-bit samples reduced to 8) so that damaged or missing image data fails,
// and gives the size. The pixels are not kept.
std::optional<ImageSize> png_decode(std::string_view bytes);

}  // namespace quenlar
