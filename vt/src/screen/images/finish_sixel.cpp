// The end of a sixel string: the image it paints (or declares) is placed on
// the grid. Only its size is worked out; no pixel is kept.

#include "vt/src/screen/screen.hpp"
#include "vt/src/sixel/sixel.hpp"

namespace quenlar {

void Screen::finish_sixel() {
  const std::string_view data = parser.string_buffer;
  // A declared raster size of 1 to 2048 pixels each way is placed as it is,
  // without decoding, and the data kept as it came.
  if (const auto raster = sixel_raster_size(data)) {
    const std::uint32_t generation = place_image({}, raster->width, raster->height, 0, 0, 0, true);
    if (generation != 0) images.image_files.push_back(ImageFile{std::string(data), generation, ImageFile::Kind::RawSixel});
    return;
  }
  if (const auto painted = decode_sixel_size(data)) place_image({}, painted->width, painted->height, 0, 0, 0, true);
}

}  // namespace quenlar
