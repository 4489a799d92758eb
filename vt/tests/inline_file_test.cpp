/*
 * Tests the parsing of inline-file arguments and the cell geometry of placed images.
 * parse_image_dimension turns one value into Auto, Cells, Pixels or Percent. parse_file_args reads
 * a semicolon-separated key=value list into FileArgs. inline_file_cells turns those arguments and
 * the image's pixel size into a CellRequest, which image_cells turns into the cells actually
 * placed. The geometry cases use 8 x 16-pixel cells and 24 screen rows.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "vt/src/screen/images/image_geometry.hpp"
#include "vt/src/screen/images/inline_file_args.hpp"

namespace quenlar {

// Googletest finds these PrintTo overloads by argument-dependent lookup and uses them in failure
// messages. kUnits is indexed by the enumerator's integer value, so its names must stay in the
// order of Unit.
void PrintTo(const ImageDimension& d, std::ostream* out) {
  static constexpr const char* kUnits[] = {"Auto", "Cells", "Pixels", "Percent"};
  *out << kUnits[static_cast<int>(d.unit)] << "(" << d.value << ")";
}
void PrintTo(const CellRequest& r, std::ostream* out) { *out << r.cols << "x" << r.rows; }
void PrintTo(const ImageCells& c, std::ostream* out) {
  *out << c.cols << "x" << c.rows << (c.sized ? " sized" : "");
}

namespace {

using Unit = ImageDimension::Unit;

TEST(ImageDimension, ParsesAutoPixelsPercentAndCells) {
  const struct {
    const char* text;
    ImageDimension want;
  } cases[] = {
      {"auto", {}},
      {"10", {Unit::Cells, 10}},
      {"+3", {Unit::Cells, 3}},
      {"0", {Unit::Cells, 0}},
      {"-5", {Unit::Cells, 0}},
      {"0007", {Unit::Cells, 7}},
      {"2147483647", {Unit::Cells, 2147483647}},
      {"2147483648", {}},
      {"-2147483648", {Unit::Cells, 0}},
      {"-2147483649", {}},
      {"20px", {Unit::Pixels, 20}},
      {"-20px", {Unit::Pixels, 0}},
      {"px", {}},
      {"50%", {Unit::Percent, 50}},
      {"2000%", {Unit::Percent, 1000}},
      {"-1%", {Unit::Percent, 0}},
      {"%", {}},
      {"", {}},
      {"+", {}},
      {"-", {}},
      {"abc", {}},
      {"1 0", {}},
      {" 10", {}},
      {"10PX", {}},
      {"5px%", {}},
      {"+-5", {}},
      {"AUTO", {}},
  };
  // The whole text must match: negative values clamp to 0, values past INT32_MAX give Auto, and
  // percent is capped at 1000. A sign alone, spaces, wrong case or a mixed suffix all give Auto.
  for (const auto& c : cases) EXPECT_EQ(parse_image_dimension(c.text), c.want) << c.text;
}

TEST(FileArgs, ReadsTheKnownKeysLaterItemsWinning) {
  // Builds FileArgs in field order. The defaults in the table are Auto sizes, not inline, and
  // aspect ratio kept.
  const auto args = [](ImageDimension w, ImageDimension h, bool inline_image, bool preserve) {
    return FileArgs{w, h, inline_image, preserve};
  };
  const ImageDimension autod;
  const struct {
    const char* text;
    FileArgs want;
  } cases[] = {
      {"", {}},
      {"inline=1", args(autod, autod, true, true)},
      {"name=aGVsbG8=;size=5;inline=1", args(autod, autod, true, true)},
      {"inline=1;inline=0", args(autod, autod, false, true)},
      {"inline=yes", {}},
      {"inline", {}},
      {"Inline=1", {}},
      {"width=10;height=5;preserveAspectRatio=0", args({Unit::Cells, 10}, {Unit::Cells, 5}, false, false)},
      {"preserveAspectRatio=0;preserveAspectRatio", {}},
      {"preserveAspectRatio=0;preserveAspectRatio=no", {}},
      {"width=50%;height=40px", args({Unit::Percent, 50}, {Unit::Pixels, 40}, false, true)},
      {"width=3;width=abc", {}},
      {";;width=2;", args({Unit::Cells, 2}, autod, false, true)},
      {"width=a=b", {}},
  };
  // Later items overwrite earlier ones, as inline=1;inline=0 shows. Unknown keys such as name and
  // size are ignored, keys are case-sensitive, and empty items are skipped. Values such as
  // inline=yes leave the result equal to the defaults.
  for (const auto& c : cases) EXPECT_EQ(parse_file_args(c.text), c.want) << c.text;
}

TEST(ImageGeometry, InlineFileRequestsAndPlacedCells) {
  const auto file = [](const char* args) { return parse_file_args(args); };
  const struct {
    const char* name;
    FileArgs args;
    ImageSize pixels;
    std::int32_t screen_cols;
    CellRequest request;
    ImageCells cells;
  } cases[] = {
      {"no size: from the pixels", file(""), {16, 32}, 80, {0, 0}, {2, 2, false}},
      {"partial cells round up", file(""), {17, 33}, 80, {0, 0}, {3, 3, false}},
      {"wider than the screen fits its width", file(""), {800, 100}, 80, {80, 0}, {80, 5, true}},
      {"exactly the screen width is not fitted", file(""), {640, 16}, 80, {0, 0}, {80, 1, false}},
      {"half the screen", file("width=50%"), {100, 100}, 80, {40, 0}, {40, 20, true}},
      {"percent of the screen rows", file("height=50%"), {16, 16}, 80, {0, 12}, {24, 12, true}},
      {"both sizes, aspect kept", file("width=10;height=5"), {80, 160}, 80, {10, 0}, {10, 10, true}},
      {"both sizes, aspect free", file("width=10;height=5;preserveAspectRatio=0"), {80, 160}, 80, {10, 5},
       {10, 5, true}},
      {"pixels round up to cells", file("width=20px"), {16, 16}, 80, {3, 0}, {3, 1, true}},
      {"zero width is not given", file("width=0"), {16, 16}, 80, {0, 0}, {2, 1, false}},
      {"negative width is not given", file("width=-5"), {16, 16}, 80, {0, 0}, {2, 1, false}},
      {"1000 percent, limited to the screen", file("width=2000%"), {8, 16}, 80, {800, 0}, {80, 800, true}},
      {"rows above 4096 are limited", file("height=5000"), {16, 16}, 80, {0, 5000}, {80, 4096, true}},
      {"largest pixel request", file("width=2147483647px;height=2147483647"), {4096, 1}, 80,
       {268435456, 0}, {80, 4096, true}},
      {"tall image, one column", file("width=1"), {1, 4096}, 80, {1, 0}, {1, 2048, true}},
  };
  for (const auto& c : cases) {
    // Traces with 8 x 16-pixel cells. 800 x 100 pixels needs 100 columns, which is over 80, so 80
    // columns are requested; 640 pixels wide scales the height to 80 pixels, which is 5 rows.
    // width=50% asks for 40 columns; 320 pixels wide gives a 320-pixel height, which is 20 rows.
    // height=50% of 24 is 12 rows, or 192 pixels, giving 24 columns for a square image.
    const CellRequest request = inline_file_cells(c.args, c.pixels, c.screen_cols, 24, 8, 16);
    EXPECT_EQ(request, c.request) << c.name;
    EXPECT_EQ(image_cells(c.pixels, request.cols, request.rows, 8, 16, c.screen_cols), c.cells) << c.name;
  }
}

TEST(ImageGeometry, PlacedCellsFromRequestsAndCellSizes) {
  const struct {
    const char* name;
    ImageSize pixels;
    std::int32_t cols, rows, cw, ch, screen_cols;
    std::optional<ImageCells> want;
  } cases[] = {
      {"4 columns of a square image", {16, 16}, 4, 0, 8, 16, 80, ImageCells{4, 2, true}},
      {"rows give the columns", {16, 16}, 0, 4, 8, 16, 80, ImageCells{8, 4, true}},
      {"a tiny ratio is at least 1", {4096, 1}, 1, 0, 8, 16, 80, ImageCells{1, 1, true}},
      {"cell sizes below 2 count as 1", {10, 10}, 0, 0, 0, -3, 80, ImageCells{10, 10, false}},
      {"no screen width still gives a column", {10, 10}, 0, 0, 8, 16, 0, ImageCells{1, 1, false}},
      {"largest inputs need no overflow", {2147483647, 1}, 0, 2147483647, 2147483647, 2147483647, 2147483647,
       ImageCells{2147483647, 4096, true}},
      {"largest ratio the other way", {1, 2147483647}, 2147483647, 0, 2147483647, 1, 80,
       ImageCells{80, 4096, true}},
      {"pixel width 0", {0, 10}, 0, 0, 8, 16, 80, std::nullopt},
      {"pixel height 0", {10, 0}, 4, 4, 8, 16, 80, std::nullopt},
  };
  // 16 x 16 pixels at 4 columns is 32 pixels wide, so 32 pixels tall, or 2 rows. 4 rows is 64
  // pixels tall, which becomes 64 / 8 = 8 columns. Rows stop at 4096, results have at least 1
  // column and 1 row, and a zero pixel side gives nullopt.
  for (const auto& c : cases) {
    EXPECT_EQ(image_cells(c.pixels, c.cols, c.rows, c.cw, c.ch, c.screen_cols), c.want) << c.name;
  }
}

}  // namespace
}  // namespace quenlar
