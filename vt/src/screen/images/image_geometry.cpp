/*
 * Works out the cell rectangle an image takes from its pixel size and a request. inline_file_cells
 * turns an inline file's width and height arguments into column and row counts, leaving 0 for
 * whatever should follow from the pixels, and image_cells then fills in those zeros from the
 * aspect ratio and clamps both sides to the screen width and kImageMaxRows. The arithmetic runs in
 * 128 bits and is only narrowed at the end, so no product can overflow.
 */
#include "vt/src/screen/images/image_geometry.hpp"

#include <algorithm>
#include <limits>

namespace quenlar {
namespace {

// Pixel sizes, requests and cell sizes are each 32-bit, so a product of three
// needs more than 64 bits to be exact.
__extension__ using Wide = __int128;

constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t clamp_to_i32(Wide v) {
  return static_cast<std::int32_t>(std::clamp<Wide>(v, std::numeric_limits<std::int32_t>::min(), kI32Max));
}

// Auto gives 0, meaning the side follows from the other one. Pixels round up to whole cells, so
// 25px with 10px cells gives (25+9)/10 = 3. A percentage is of the screen, so 50% of 80 columns
// gives 40.
std::int32_t cells_of(const ImageDimension& d, std::int32_t cell_px, std::int32_t screen_cells) {
  switch (d.unit) {
    case ImageDimension::Unit::Auto: return 0;
    case ImageDimension::Unit::Cells: return d.value;
    case ImageDimension::Unit::Pixels:
      return clamp_to_i32((Wide{d.value} + cell_px - 1) / cell_px);
    case ImageDimension::Unit::Percent: return clamp_to_i32(Wide{d.value} * screen_cells / 100);
  }
  return 0;
}

}  // namespace

std::int32_t effective_cell_px(std::int32_t cell_px) { return cell_px < 2 ? 1 : cell_px; }

CellRequest inline_file_cells(const FileArgs& args, ImageSize pixels, std::int32_t screen_cols,
                              std::int32_t screen_rows, std::int32_t cell_width_px, std::int32_t cell_height_px) {
  const std::int32_t cw = effective_cell_px(cell_width_px);
  const std::int32_t ch = effective_cell_px(cell_height_px);
  CellRequest r{cells_of(args.width, cw, screen_cols), cells_of(args.height, ch, screen_rows)};
  // With both sides given and the aspect ratio kept, the rows are dropped so that image_cells
  // derives them from the width.
  if (r.cols > 0 && r.rows > 0) {
    if (args.preserve_aspect_ratio) r.rows = 0;
  } else if (r.cols > 0 || r.rows > 0) {
    r.cols = std::max(r.cols, 0);
    r.rows = std::max(r.rows, 0);
  } else {
    // Without any request, an image wider than the screen gets the screen width: 1000 pixels
    // against 80 columns of 10 pixels (800) gives 80 columns.
    r = {};
    if (Wide{pixels.width} > Wide{screen_cols} * cw) r.cols = screen_cols;
  }
  return r;
}

std::optional<ImageCells> image_cells(ImageSize pixels, std::int32_t cols, std::int32_t rows,
                                      std::int32_t cell_width_px, std::int32_t cell_height_px,
                                      std::int32_t screen_cols) {
  if (pixels.width < 1 || pixels.height < 1) return std::nullopt;
  const Wide w = pixels.width;
  const Wide h = pixels.height;
  const Wide cw = effective_cell_px(cell_width_px);
  const Wide ch = effective_cell_px(cell_height_px);
  Wide c = cols;
  Wide r = rows;
  bool sized = true;
  if (cols >= 1 && rows < 1) {
    // The rows keep the image's proportions in pixels: 200x100 pixels, 10 columns, 10x20-pixel
    // cells give 100*10*10/(200*20) = 2 rows.
    r = std::max<Wide>(h * cols * cw / (w * ch), 1);
  } else if (cols < 1 && rows >= 1) {
    c = std::max<Wide>(w * rows * ch / (h * cw), 1);
  } else if (cols < 1 && rows < 1) {
    // Neither side was asked for, so each is the pixel size rounded up to cells and the result is
    // not marked sized.
    c = (w + cw - 1) / cw;
    r = (h + ch - 1) / ch;
    sized = false;
  }
  // A screen width below 1 counts as 1, so the clamp range stays valid.
  const Wide max_cols = std::max(screen_cols, 1);
  return ImageCells{static_cast<std::int32_t>(std::clamp<Wide>(c, 1, max_cols)),
                    static_cast<std::int32_t>(std::clamp<Wide>(r, 1, kImageMaxRows)), sized};
}

}  // namespace quenlar
