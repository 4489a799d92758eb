#pragma once
// The cell rectangle an image takes on the grid, from its pixel size and what
// the request asked for.

#include <cstdint>
#include <optional>

#include "vt/src/imgfmt/image_size.hpp"
#include "vt/src/screen/images/image_types.hpp"

namespace quenlar {

// An image is at most this many rows tall, however it was sized.
inline constexpr std::int32_t kImageMaxRows = 4096;

// The pixel size of one cell as placement uses it: values below 2 count as 1.
std::int32_t effective_cell_px(std::int32_t cell_px);

struct CellRequest {
  std::int32_t cols = 0;  // 0: follows from the pixel size
  std::int32_t rows = 0;
  friend bool operator==(const CellRequest&, const CellRequest&) = default;
};

// The columns and rows an inline file asks for: each dimension in cells
// (pixels rounded up, percentages of the screen), only the width when both
// are given and the aspect ratio is kept, and the screen width for an image
// without a size that is wider than the screen.
CellRequest inline_file_cells(const FileArgs& args, ImageSize pixels, std::int32_t screen_cols,
                              std::int32_t screen_rows, std::int32_t cell_width_px, std::int32_t cell_height_px);

struct ImageCells {
  std::int32_t cols = 0;
  std::int32_t rows = 0;
  bool sized = false;  // from a request rather than the pixel size alone
  friend bool operator==(const ImageCells&, const ImageCells&) = default;
};

// The cells of an image placed with the requested columns and rows (either
// below 1: follows from the other and the aspect ratio; both: from the pixel
// size), limited to 1 to the screen width and 1 to kImageMaxRows. None when a
// pixel side is below 1.
std::optional<ImageCells> image_cells(ImageSize pixels, std::int32_t cols, std::int32_t rows,
                                      std::int32_t cell_width_px, std::int32_t cell_height_px,
                                      std::int32_t screen_cols);

}  // namespace quenlar
