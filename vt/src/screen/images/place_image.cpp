// Reserving the cells of an image on the grid: blanking the rectangle at the
// cursor, recording the placement and moving the cursor below it, scrolling
// when the image does not fit.

#include "vt/src/screen/images/place_image.hpp"

#include <algorithm>
#include <cstdint>

#include "vt/src/imgfmt/image_file.hpp"
#include "vt/src/screen/images/image_geometry.hpp"
#include "vt/src/screen/print.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {
namespace {

// Where a placement goes and what it costs, worked out before anything
// changes so that a refused placement changes nothing.
struct PlacementPlan {
  std::int64_t scrolls_before = 0;  // to fit the image above the region's bottom
  std::int64_t anchor_row = 0;      // after those scrolls
  std::int64_t scrolls_after = 0;   // to bring the cursor below the image back into the region
  std::int64_t cursor_row = 0;      // where the cursor ends, with move_cursor
  std::int64_t blank_rows = 0;
  std::int64_t blank_cols = 0;
};

}  // namespace

void drop_chunk_images(Screen& screen) {
  screen.images.placements.clear();
  screen.images.kitty_images.clear();
  screen.images.image_files.clear();
  screen.images.chunk_work = ImageChunkWork{};
}

std::uint32_t Screen::place_image(std::string_view /*data: pixels are never kept, only the geometry*/,
                                  std::int32_t pixel_width, std::int32_t pixel_height, std::uint32_t image_number,
                                  std::int32_t cols, std::int32_t rows, bool move_cursor) {
  const auto cells = image_cells({pixel_width, pixel_height}, cols, rows, colors.cell_width_px,
                                 colors.cell_height_px, cols_);
  if (!cells) return 0;
  const std::int32_t anchor_col = std::clamp(cursor.cursor_col, 0, std::max(cols_ - 1, 0));

  // All in 64 bits: an image is up to 4096 rows and the screen any size.
  const std::int64_t top = margins.scroll_top;
  const std::int64_t bottom = margins.scroll_bottom;
  const std::int64_t screen_rows = rows_;
  const std::int64_t image_rows = cells->rows;
  PlacementPlan plan;
  plan.anchor_row = cursor.cursor_row;
  plan.cursor_row = cursor.cursor_row;
  if (move_cursor) {
    if (plan.anchor_row <= bottom) {
      plan.scrolls_before = std::max<std::int64_t>(plan.anchor_row + image_rows - 1 - bottom, 0);
      if (plan.scrolls_before > 0) plan.anchor_row = std::max(plan.anchor_row - plan.scrolls_before, top);
      plan.scrolls_after = std::max<std::int64_t>(plan.anchor_row + image_rows - bottom, 0);
      plan.cursor_row = plan.anchor_row + image_rows - plan.scrolls_after;
    } else {
      // Below the scroll region nothing scrolls, as with index: the image is
      // cut at the screen's last row, and the cursor stops there.
      plan.cursor_row = std::min(plan.anchor_row + image_rows, screen_rows - 1);
    }
  }
  plan.blank_rows = std::max<std::int64_t>(std::min(screen_rows, plan.anchor_row + image_rows) -
                                               std::max<std::int64_t>(plan.anchor_row, 0),
                                           0);
  plan.blank_cols = std::min<std::int64_t>(cols_, std::int64_t{anchor_col} + cells->cols) - anchor_col;
  // Each scroll and each blanked row is one row's work.
  const auto cost = static_cast<std::uint64_t>(plan.scrolls_before + plan.scrolls_after + plan.blank_rows);
  if (!images.chunk_work.spend_rows(cost)) return 0;

  for (std::int64_t i = 0; i < plan.scrolls_before; ++i) scroll_up_one();
  const auto anchor_row = static_cast<std::int32_t>(plan.anchor_row);
  if (plan.scrolls_before > 0) cursor.cursor_row = anchor_row;

  // A double-width character cut at either edge is blanked whole, so no
  // half of one is left beside the image.
  const std::int32_t first_row = std::max(anchor_row, 0);
  const auto end_col = static_cast<std::int32_t>(anchor_col + plan.blank_cols);
  for (std::int64_t i = 0; i < plan.blank_rows; ++i) {
    Row& row = write_row(first_row + static_cast<std::int32_t>(i));
    repair_cut(*this, row, anchor_col);
    repair_cut(*this, row, end_col);
    row.blank(static_cast<std::size_t>(anchor_col), static_cast<std::size_t>(end_col), kBlankCell);
  }

  images.image_generation = images.image_generation == UINT32_MAX ? 1 : images.image_generation + 1;
  if (images.placements.size() >= kPlacementLimit) images.placements.erase(images.placements.begin());
  images.placements.push_back(ImagePlacement{images.image_generation, image_number, pixel_width, pixel_height,
                                             anchor_row, anchor_col, cells->cols, cells->rows, cells->sized});

  if (move_cursor) {
    cursor.cursor_col = anchor_col;
    for (std::int64_t i = 0; i < plan.scrolls_after; ++i) scroll_up_one();
    cursor.cursor_row = static_cast<std::int32_t>(plan.cursor_row);
  }
  cursor.pending_wrap = false;
  return images.image_generation;
}

void Screen::place_inline_file_image(std::string_view bytes, const FileArgs& args) {
  const auto size = probe_image_size(bytes);
  if (!size) return;
  const CellRequest request =
      inline_file_cells(args, *size, cols_, rows_, colors.cell_width_px, colors.cell_height_px);
  const std::uint32_t generation = place_image({}, size->width, size->height, 0, request.cols, request.rows, true);
  // A refused placement keeps nothing.
  if (generation != 0) {
    images.image_files.push_back(ImageFile{std::string(bytes), generation, ImageFile::Kind::EncodedFile});
  }
}

}  // namespace quenlar
