#pragma once
// Records of the inline-image state that a Screen holds: placements on the
// grid, kept files, kitty graphics commands and stored images, and the
// arguments of an inline file transfer.

#include <cstdint>
#include <map>
#include <string>

namespace quenlar {

// One image placed on the grid (oldest first in Screen::placements).
struct ImagePlacement {
  std::string data;  // pixels when the caller hands them over, else empty
  std::uint32_t generation = 0;
  std::uint32_t image_number = 0;
  std::int32_t pixel_width = 0;
  std::int32_t pixel_height = 0;
  std::int32_t row = 0;
  std::int32_t col = 0;
  std::int32_t cols = 0;
  std::int32_t rows = 0;
  bool sized = false;  // the cell size came from a request
};

// An encoded image kept beside its placement.
struct ImageFile {
  enum class Kind : std::uint8_t { EncodedFile = 0, RawSixel = 1 };
  std::string bytes;
  std::uint32_t generation = 0;
  Kind kind = Kind::EncodedFile;
};

// A requested width or height of an inline file.
struct ImageDimension {
  enum class Unit : std::uint8_t { Auto, Cells, Pixels, Percent };
  Unit unit = Unit::Auto;
  std::int32_t value = 0;
  friend bool operator==(const ImageDimension&, const ImageDimension&) = default;
};

// The arguments of an inline file transfer.
struct FileArgs {
  ImageDimension width;
  ImageDimension height;
  bool inline_image = false;  // the `inline` key
  bool preserve_aspect_ratio = true;
  friend bool operator==(const FileArgs&, const FileArgs&) = default;
};

// The parsed keys of one kitty graphics command.
struct KittyCommand {
  char action = 't';
  char medium = 'd';
  std::uint32_t format = 32;
  char compression = 0;  // 0 none
  std::uint32_t image_id = 0;
  std::uint32_t image_number = 0;
  std::uint32_t placement_id = 0;
  bool more = false;
  std::uint32_t quiet = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  char delete_target = 'a';
  bool keep_cursor = false;  // C=1
  bool placeholder = false;  // U=1
  friend bool operator==(const KittyCommand&, const KittyCommand&) = default;
};

// A stored kitty graphics image. Only the geometry is kept: no pixel ever
// reaches the client, so the pixels themselves are not retained.
struct KittyImage {
  std::uint32_t pixel_width = 0;
  std::uint32_t pixel_height = 0;
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
};

using KittyImageStore = std::map<std::uint32_t, KittyImage>;

}  // namespace quenlar
