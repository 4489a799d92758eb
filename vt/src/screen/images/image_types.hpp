#pragma once
// Records of the inline-image state that a Screen holds: placements on the
// grid, kept files, kitty graphics commands and stored images, and the
// arguments of an inline file transfer.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace quenlar {

// One image placed on the grid (oldest first in Screen::placements). Only the
// geometry is kept: no pixel ever reaches the client, and the grid needs
// nothing more to follow the image through scrolls, erases and deletions.
struct ImagePlacement {
  std::uint32_t generation = 0;
  std::uint32_t image_number = 0;
  std::int32_t pixel_width = 0;
  std::int32_t pixel_height = 0;
  std::int32_t row = 0;
  std::int32_t col = 0;
  std::int32_t cols = 0;
  std::int32_t rows = 0;
  bool sized = false;  // the cell size came from a request
  friend bool operator==(const ImagePlacement&, const ImagePlacement&) = default;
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
  bool cursor_policy = false;  // C=1: the cursor stays where it is
  bool placeholder = false;    // U=1: shown through placeholders, not directly
  friend bool operator==(const KittyCommand&, const KittyCommand&) = default;
};

// A stored kitty graphics image. Only the geometry is kept: no pixel ever
// reaches the client, so the pixels themselves are not retained.
struct KittyImage {
  std::uint32_t pixel_width = 0;
  std::uint32_t pixel_height = 0;
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  friend bool operator==(const KittyImage&, const KittyImage&) = default;
};

// What the image commands of one chunk of shell output have cost so far.
// The owner starts every chunk afresh (drop_chunk_images), so a chunk full of
// small image commands asking for huge images cannot stall the session: work
// past either limit is refused as if the image could not be read.
struct ImageChunkWork {
  // Grid rows that placements may scroll or blank per chunk: enough for two
  // of the tallest images (4096 rows scrolled in, then out), and no more
  // than twice what a chunk's 8192 bytes could scroll as line feeds.
  static constexpr std::uint64_t kRowLimit = 16384;
  // Pixels that may be decoded per chunk: one image of the largest size.
  static constexpr std::uint64_t kPixelLimit = 4096ull * 4096;

  std::uint64_t rows = 0;
  std::uint64_t pixels = 0;

  // Takes n from what is left; false, taking nothing, when that is too little.
  bool spend_rows(std::uint64_t n) { return spend(rows, n, kRowLimit); }
  bool spend_pixels(std::uint64_t n) { return spend(pixels, n, kPixelLimit); }

 private:
  static bool spend(std::uint64_t& used, std::uint64_t n, std::uint64_t limit) {
    if (n > limit - used) return false;
    used += n;
    return true;
  }
};

// The stored kitty graphics images by image id.
class KittyImageStore {
 public:
  // Enough for any program that draws a few images per chunk of output; the
  // store is emptied after every chunk anyway.
  static constexpr std::size_t kCapacity = 32;

  // Stores the image under the id, replacing one with the same id. A new id
  // in a full store first removes the stored image with the lowest id.
  void put(std::uint32_t id, const KittyImage& image) {
    if (images_.size() >= kCapacity && !images_.contains(id)) images_.erase(images_.begin());
    images_.insert_or_assign(id, image);
  }
  const KittyImage* find(std::uint32_t id) const {
    const auto it = images_.find(id);
    return it == images_.end() ? nullptr : &it->second;
  }
  void erase(std::uint32_t id) { images_.erase(id); }
  void clear() { images_.clear(); }
  std::size_t size() const { return images_.size(); }
  bool empty() const { return images_.empty(); }

 private:
  std::map<std::uint32_t, KittyImage> images_;
};

}  // namespace quenlar
