/*
 * Feeds sixel data through run_sixel into an 80 x 24 screen and checks the placement it leaves:
 * its size in pixels and cells, where the cursor ends, and whether the raw bytes are kept as an
 * image file. Hostile inputs are also timed and their peak heap is measured. A declared or
 * repeated size capped at 2048 pixels must cost neither pixel memory nor more than linear time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "vt/src/screen/screen.hpp"
#include "vt/tests/support/heap_peak.hpp"
#include "vt/tests/support/image_screen.hpp"

namespace quenlar {
namespace {

using testing::run_sixel;

struct Placed {
  std::int32_t px_w, px_h, cols, rows;
  friend bool operator==(const Placed&, const Placed&) = default;
};

// Reads only the newest placement, so a case that places nothing compares equal to nullopt.
std::optional<Placed> placed(const Screen& s) {
  if (s.images.placements.empty()) return std::nullopt;
  const ImagePlacement& p = s.images.placements.back();
  return Placed{p.pixel_width, p.pixel_height, p.cols, p.rows};
}

// gtest finds this by argument lookup and uses it to print a Placed when an EXPECT_EQ fails.
void PrintTo(const Placed& p, std::ostream* out) {
  *out << p.px_w << "x" << p.px_h << "px " << p.cols << "x" << p.rows << " cells";
}

TEST(FinishSixel, PlacesTheDeclaredOrPaintedSize) {
  const struct {
    const char* name;
    std::string data;
    std::optional<Placed> want;
    bool raw_kept;
  } cases[] = {
      {"declared 10 x 10, not decoded", "\"1;1;10;10#0~", Placed{10, 10, 2, 1}, true},
      {"declared 3000 wide: decoded at 2048", "\"1;1;3000;10~", Placed{2048, 10, 80, 1}, false},
      {"six red pixels", "#1;2;100;0;0~", Placed{1, 6, 1, 1}, false},
      {"repeat of five", "!5~", Placed{5, 6, 1, 1}, false},
      {"repeat of nothing", "!~", std::nullopt, false},
      {"repeat swallows a blank", "!5 ", std::nullopt, false},
      {"repeat clamped to 2048", "!3000~", Placed{2048, 6, 80, 1}, false},
      {"only $ and -", "$-$-", std::nullopt, false},
      {"a register past 15", "#20~", Placed{1, 6, 1, 1}, false},
      {"empty", "", std::nullopt, false},
  };
  // Each case gets a fresh screen with the cursor at row 3, column 4, so the cursor move a
  // placement causes can be told apart from where it started.
  for (const auto& c : cases) {
    Screen screen(80, 24);
    screen.cursor.cursor_row = 3;
    screen.cursor.cursor_col = 4;
    run_sixel(screen, c.data);
    EXPECT_EQ(placed(screen), c.want) << c.name;
    if (c.want) {
      // A placement moves the cursor down by its cell rows and leaves the column alone: a one-row
      // image takes row 3 to 4.
      EXPECT_EQ(screen.cursor.cursor_row, 3 + c.want->rows) << c.name;
      EXPECT_EQ(screen.cursor.cursor_col, 4) << c.name;
    } else {
      EXPECT_EQ(screen.cursor.cursor_row, 3) << c.name;
    }
    // ASSERT ends the case when the count differs, before image_files[0] is read.
    ASSERT_EQ(screen.images.image_files.size(), c.raw_kept ? 1u : 0u) << c.name;
    if (c.raw_kept) {
      EXPECT_EQ(screen.images.image_files[0].bytes, c.data) << c.name;
      EXPECT_EQ(screen.images.image_files[0].kind, ImageFile::Kind::RawSixel) << c.name;
      EXPECT_EQ(screen.images.image_files[0].generation, screen.images.placements[0].generation) << c.name;
    }
  }
}

TEST(FinishSixel, ABandAt2046PaintsTwoRows) {
  Screen screen(80, 24);
  // 341 graphics new lines move down 341 * 6 = 2046 pixels. The band painted there would reach
  // 2052 and is cut at 2048, which fills 128 cell rows.
  run_sixel(screen, std::string(341, '-') + "~");
  EXPECT_EQ(placed(screen), (Placed{1, 2048, 1, 128}));
}

// A few bytes that would paint a 2048 x 2048 image, and 4 MiB of repeats over
// every band: neither may cost pixel memory or more than linear time.
TEST(FinishSixel, HostileDataStaysWithinTimeAndHeap) {
  // Declares 3000 x 3000, then repeats bands that paint 2048 across, go back with $, and repeat
  // 9999 more, until the data passes 4 MiB.
  std::string full = "\"1;1;3000;3000";
  while (full.size() < 4 * 1024 * 1024) full += "!2048~$!9999~-";
  const struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"19 bytes for 2048 x 2048", "\"1;1;3000;3000!3000~"},
      {"4 MiB of full-width repeats", full},
  };
  for (const auto& c : cases) {
    Screen screen(80, 24);
    const auto start = std::chrono::steady_clock::now();
    const auto peak = testing::heap_peak_during([&] { run_sixel(screen, c.data); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.name;
    ASSERT_EQ(screen.images.placements.size(), 1u) << c.name;
    EXPECT_EQ(screen.images.placements[0].pixel_width, 2048) << c.name;
    // The parser's buffer holds the data; placing it needs no copy of it.
    EXPECT_LT(peak, c.data.size() + 1024 * 1024) << c.name;
  }
}

}  // namespace
}  // namespace quenlar
