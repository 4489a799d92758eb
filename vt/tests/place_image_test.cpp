/*
 * Checks Screen::place_image both by direct calls and through the parser: where a placement lands,
 * how the cursor, scroll region and pending wrap respond, and which cells are blanked. It also
 * covers how generations are numbered and how many placements are kept. A direct call passes an
 * empty first argument, the pixel size, an image number, the requested columns and rows, and
 * whether the cursor moves. A return of 0 means nothing was placed. Every placement on a screen
 * draws on the row budget in images.chunk_work until drop_chunk_images resets it, so the work test
 * depends on the order of its calls. The last two tests feed kitty, sixel and inline-file
 * sequences, then random mixes of them, and check the invariants and limits.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "vt/src/screen/images/place_image.hpp"
#include "vt/src/screen/screen.hpp"
#include "vt/tests/screen_test_support.hpp"
#include "vt/tests/support/image_encoders.hpp"
#include "vt/tests/support/image_screen.hpp"

namespace quenlar {

// Lets gtest print a failed placement comparison on one line: generation, image number, pixel
// size, then cell position and cols x rows.
void PrintTo(const ImagePlacement& p, std::ostream* out) {
  *out << "gen " << p.generation << " #" << p.image_number << " " << p.pixel_width << "x" << p.pixel_height
       << "px at " << p.row << "," << p.col << " " << p.cols << "x" << p.rows << (p.sized ? " sized" : "");
}

namespace {

using testing::grid_dump;
using testing::lettered_screen;

// One direct placement on a 12 x 8 screen whose rows hold a to h. The cases imply cells of 8 x 16
// pixels: 16 x 32 pixels gives 2 columns and 2 rows, and 16 x 48 gives 3 rows. cols and rows of 0
// take the size from the pixels, and a nonzero request makes the placement sized.
struct Geometry {
  const char* name;
  std::int32_t top, bottom;  // scroll region of a 12 x 8 screen
  std::int32_t row, col;     // cursor
  std::int32_t px_w, px_h, cols, rows;
  bool move_cursor;
  // Expected: the placement's row, col, cols, rows and sized; the cursor; the grid.
  ImagePlacement placed;
  std::int32_t cursor_row, cursor_col;
  std::vector<std::string> grid;
};

TEST(PlaceImage, GeometryScrollingAndBlanking) {
  // Last-row case traced: the cursor on row 7 needs rows 7 and 8, so the screen scrolls once and
  // columns 3 to 4 of rows 6 and 7 are blanked. Moving the cursor below the image scrolls once
  // more, leaving the image at row 5 and the cursor on row 7. In the cut cases the placement keeps
  // its full cols and rows, and only the cells on screen are blanked.
  const Geometry cases[] = {
      {"16 x 32 pixels at row 5, column 3", 0, 7, 5, 3, 16, 32, 0, 0, true,
       {1, 0, 16, 32, 5, 3, 2, 2, false}, 7, 3,
       {"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee", "fff..fffffff",
        "ggg..ggggggg", "hhhhhhhhhhhh"}},
      {"on the last row: one scroll before, one after", 0, 7, 7, 3, 16, 32, 0, 0, true,
       {1, 0, 16, 32, 5, 3, 2, 2, false}, 7, 3,
       {"cccccccccccc", "dddddddddddd", "eeeeeeeeeeee", "ffffffffffff", "gggggggggggg", "hhh..hhhhhhh",
        "............", "............"}},
      {"inside a scroll region, only the region scrolls", 1, 4, 4, 0, 8, 32, 0, 0, true,
       {1, 0, 8, 32, 2, 0, 1, 2, false}, 4, 0,
       {"aaaaaaaaaaaa", "dddddddddddd", ".eeeeeeeeeee", "............", "............", "ffffffffffff",
        "gggggggggggg", "hhhhhhhhhhhh"}},
      {"below the scroll region nothing scrolls", 0, 3, 5, 2, 16, 32, 0, 0, true,
       {1, 0, 16, 32, 5, 2, 2, 2, false}, 7, 2,
       {"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee", "ff..ffffffff",
        "gg..gggggggg", "hhhhhhhhhhhh"}},
      {"below the region, cut at the last row", 0, 3, 6, 2, 16, 48, 0, 0, true,
       {1, 0, 16, 48, 6, 2, 2, 3, false}, 7, 2,
       {"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee", "ffffffffffff",
        "gg..gggggggg", "hh..hhhhhhhh"}},
      {"cursor kept: no scroll, cut at the bottom", 0, 7, 7, 3, 16, 32, 0, 0, false,
       {1, 0, 16, 32, 7, 3, 2, 2, false}, 7, 3,
       {"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee", "ffffffffffff",
        "gggggggggggg", "hhh..hhhhhhh"}},
      {"4 columns of a square image give 2 rows", 0, 7, 0, 0, 16, 16, 4, 0, true,
       {1, 0, 16, 16, 0, 0, 4, 2, true}, 2, 0,
       {"....aaaaaaaa", "....bbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee", "ffffffffffff",
        "gggggggggggg", "hhhhhhhhhhhh"}},
      {"wider than the screen: its width", 0, 7, 0, 0, 8, 16, 20, 1, true,
       {1, 0, 8, 16, 0, 0, 12, 1, true}, 1, 0,
       {"............", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee", "ffffffffffff",
        "gggggggggggg", "hhhhhhhhhhhh"}},
      {"at the last column, cut at the edge", 0, 7, 1, 11, 16, 16, 0, 0, true,
       {1, 0, 16, 16, 1, 11, 2, 1, false}, 2, 11,
       {"aaaaaaaaaaaa", "bbbbbbbbbbb.", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee", "ffffffffffff",
        "gggggggggggg", "hhhhhhhhhhhh"}},
      {"5000 rows are 4096", 0, 7, 6, 0, 8, 16, 1, 5000, false,
       {1, 0, 8, 16, 6, 0, 1, 4096, true}, 6, 0,
       {"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee", "ffffffffffff",
        ".ggggggggggg", ".hhhhhhhhhhh"}},
  };
  // Every case arms the pending wrap first; a successful placement clears it whether or not the
  // cursor moves.
  for (const Geometry& c : cases) {
    Screen screen = lettered_screen(12, 8);
    screen.margins.scroll_top = c.top;
    screen.margins.scroll_bottom = c.bottom;
    screen.cursor.cursor_row = c.row;
    screen.cursor.cursor_col = c.col;
    screen.cursor.pending_wrap = true;
    // The fourth argument is the image number recorded in the placement.
    const std::uint32_t g = screen.place_image("", c.px_w, c.px_h, 0, c.cols, c.rows, c.move_cursor);
    EXPECT_EQ(g, 1u) << c.name;
    ASSERT_EQ(screen.images.placements.size(), 1u) << c.name;
    EXPECT_EQ(screen.images.placements[0], c.placed) << c.name;
    EXPECT_EQ(screen.cursor.cursor_row, c.cursor_row) << c.name;
    EXPECT_EQ(screen.cursor.cursor_col, c.cursor_col) << c.name;
    EXPECT_FALSE(screen.cursor.pending_wrap) << c.name;
    EXPECT_EQ(grid_dump(screen), c.grid) << c.name;
  }
}

TEST(PlaceImage, NothingWithoutPixels) {
  // Zero or negative pixel sizes are refused before anything changes: the result is 0, and neither
  // the generation counter nor the pending wrap moves.
  for (const auto& [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-1, 10}}) {
    Screen screen = lettered_screen(12, 8);
    screen.cursor.pending_wrap = true;
    const auto before = grid_dump(screen);
    EXPECT_EQ(screen.place_image("", w, h, 0, 2, 2, true), 0u);
    EXPECT_EQ(grid_dump(screen), before);
    EXPECT_TRUE(screen.images.placements.empty());
    EXPECT_TRUE(screen.cursor.pending_wrap);
    EXPECT_EQ(screen.images.image_generation, 0u);
  }
}

TEST(PlaceImage, GenerationsSkipZeroAndTheOldestOf65Goes) {
  Screen screen(12, 8);
  // Starts two below the maximum. The counter reaches UINT32_MAX, then wraps past 0, which means
  // refusal, to 1.
  screen.images.image_generation = UINT32_MAX - 1;
  EXPECT_EQ(screen.place_image("", 8, 16, 7, 0, 0, false), UINT32_MAX);
  EXPECT_EQ(screen.place_image("", 8, 16, 7, 0, 0, false), 1u);
  EXPECT_EQ(screen.place_image("", 8, 16, 7, 0, 0, false), 2u);

  Screen full(12, 8);
  // Fills the list to 64. The 65th placement evicts the front, so the oldest stays first and the
  // newest is appended last.
  for (std::uint32_t i = 1; i <= 64; ++i) full.place_image("", 8, 16, i, 0, 0, false);
  ASSERT_EQ(full.images.placements.size(), 64u);
  EXPECT_EQ(full.images.placements.front().image_number, 1u);
  full.place_image("", 8, 16, 65, 0, 0, false);
  ASSERT_EQ(full.images.placements.size(), 64u);
  EXPECT_EQ(full.images.placements.front().image_number, 2u);
  EXPECT_EQ(full.images.placements.back().image_number, 65u);
  EXPECT_EQ(full.images.placements.back().generation, 65u);
}

// Every placement of a chunk counts its scrolled and blanked rows; past the
// limit a placement is refused and changes nothing, until the next chunk.
TEST(PlaceImage, WorkPerChunkIsBounded) {
  Screen screen = lettered_screen(80, 24);
  const std::uint64_t per_image = 24;  // the whole screen blanked, nothing scrolled
  // kRowLimit / 24 full-screen placements all fit, so the limit applies to the running sum of
  // rows, not to the placement count.
  for (std::uint64_t i = 0; i < ImageChunkWork::kRowLimit / per_image; ++i) {
    ASSERT_NE(screen.place_image("", 8, 16, 0, 80, 24, false), 0u);
  }
  screen = lettered_screen(80, 24);
  // Twenty-four more rows would pass the limit by one, so the call returns 0 and leaves the grid
  // and the list as they were.
  screen.images.chunk_work.rows = ImageChunkWork::kRowLimit - per_image + 1;
  const auto before = grid_dump(screen);
  EXPECT_EQ(screen.place_image("", 8, 16, 0, 80, 24, false), 0u);
  EXPECT_EQ(grid_dump(screen), before);
  EXPECT_TRUE(screen.images.placements.empty());
  // One more row brings the tally to exactly kRowLimit, which is still allowed. It is the first
  // placement on this fresh screen, hence generation 1.
  EXPECT_EQ(screen.place_image("", 8, 16, 0, 1, 1, false), 1u);  // a small one still fits

  // The tallest image, moving the cursor from the top: 4096 rows in, then out.
  Screen tall(80, 24);
  EXPECT_EQ(tall.place_image("", 8, 16, 0, 1, 4096, true), 1u);
  // 4096 - 24 = 4072 rows scroll so the image fits, its 24 visible rows are blanked, and moving
  // below it scrolls 4073 more: 8169 rows in all. A second such image fits; a third would pass the
  // limit.
  EXPECT_EQ(tall.images.chunk_work.rows, 4072u + 24 + 4073);
  EXPECT_EQ(tall.place_image("", 8, 16, 0, 1, 4096, true), 2u);
  EXPECT_EQ(tall.place_image("", 8, 16, 0, 1, 4096, true), 0u);

  // An image file and a kitty image are added so the reset can be seen to clear them along with
  // the placements and the row tally.
  screen.images.image_files.push_back({"x", 1, ImageFile::Kind::EncodedFile});
  screen.images.kitty_images.put(3, {8, 16, 0, 0});
  drop_chunk_images(screen);
  EXPECT_TRUE(screen.images.placements.empty());
  EXPECT_TRUE(screen.images.image_files.empty());
  EXPECT_TRUE(screen.images.kitty_images.empty());
  EXPECT_EQ(screen.images.chunk_work.rows, 0u);
  // The generation counter survives the reset: this screen last returned 1, so the new placement
  // gets 2.
  EXPECT_EQ(screen.place_image("", 8, 16, 0, 80, 24, false), 2u);
}

TEST(PlaceImage, DoubleWidthCharactersCutAtTheEdgesGoWhole) {
  Screen screen(12, 3);
  // Six wide characters fill all 12 columns. Column 3 is the right half of the second character
  // and column 4 the left half of the third, so the 2-column image cuts two pairs. Both pairs are
  // blanked whole, columns 2 to 5.
  screen.feed("\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD");  // six wide characters
  screen.cursor.cursor_row = 0;
  screen.cursor.cursor_col = 3;
  ASSERT_NE(screen.place_image("", 16, 16, 0, 0, 0, true), 0u);
  EXPECT_EQ(testing::row_text(screen, 0), "\xE4\xB8\xAD    \xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD");
  EXPECT_EQ(screen.verify_invariants(), "");
}

TEST(PlaceImage, EachKindOfImageThroughTheParser) {
  const std::string png16x32 =
      testing::base64(testing::encode_png({16, 32, PNG_COLOR_TYPE_RGB, 8}));
  // Each sequence starts at row 0 and moves the cursor below its image, so the expected rows are
  // also the cursor row. With 8 x 16 cells, !20~ draws a band 20 pixels wide and 6 high: 3 columns
  // and 1 row. The declared 24 x 40 raster gives 3 x 3.
  const struct {
    const char* name;
    std::string bytes;
    std::int32_t cols, rows;  // of the one placement, 0 x 0 for none
  } cases[] = {
      {"kitty, two RGB pixels", "\x1b_Ga=T,f=24,s=2,v=1;AAAA////\x1b\\", 1, 1},
      {"kitty, cancelled", "\x1b_Ga=T,f=24,s=2,v=1;AAAA\x18////\x1b\\", 0, 0},
      {"sixel, parameters before q", "\x1bP0;1;8q#1;2;100;0;0!20~-~\x1b\\", 3, 1},
      {"sixel, declared raster", "\x1bPq\"1;1;24;40#0~\x1b\\", 3, 3},
      {"inline file, BEL", "\x1b]1337;File=inline=1:" + png16x32 + "\a", 2, 2},
      {"inline file, in parts", "\x1b]1337;MultipartFile=inline=1\a\x1b]1337;FilePart=" + png16x32.substr(0, 9) +
                                    "\x1b\\\x1b]1337;FilePart=" + png16x32.substr(9) + "\a\x1b]1337;FileEnd\a",
       2, 2},
  };
  for (const auto& c : cases) {
    Screen screen(80, 24);
    screen.feed(c.bytes);
    if (c.cols == 0) {
      EXPECT_TRUE(screen.images.placements.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(screen.images.placements.size(), 1u) << c.name;
    EXPECT_EQ(screen.images.placements[0].cols, c.cols) << c.name;
    EXPECT_EQ(screen.images.placements[0].rows, c.rows) << c.name;
    EXPECT_EQ(screen.cursor.cursor_row, c.rows) << c.name;
    // None of these sequences may queue a reply.
    EXPECT_TRUE(screen.queues.replies.empty()) << c.name;
  }
}

// Random image sequences through the parser: whatever they hold, the record
// stays sound and the work stays bounded.
TEST(PlaceImage, RandomImageSequencesThroughTheParser) {
  const char* const kOpeners[] = {"\x1b_G", "\x1bPq", "\x1bP0;1;8q", "\x1b]1337;File=", "\x1b]1337;File=inline=1",
                                  "\x1b]1337;MultipartFile=inline=1", "\x1b]1337;FilePart=", "\x1b]1337;FileEnd"};
  const char* const kPieces[] = {"a=T,", "a=t,", "a=p,", "a=d,", "d=I,", "i=3,", "m=1,", "m=0,", "f=24,", "f=32,",
                                 "f=100,", "s=2,", "v=1,", "c=9,", "r=4096,", "C=1,", "o=z,", "t=f,", ";", "AAAA////",
                                 "iVBORw0KGgo", "/9j/", "R0lGODlh", "\"1;1;", "#1;2;100;0;0", "#2;1;120;50;100", "!300~",
                                 "!~", "-", "$", "~", "?", "width=", "height=", "50%", "20px", "preserveAspectRatio=0",
                                 "inline=1", ":", "==", "\r\n", "\x1b[5S", "\x1b[2;4r", "\x1b[9;3H", "\n"};
  const char* const kClosers[] = {"\x1b\\", "\a", "", "\x18"};
  // A fixed seed gives the same byte sequences on every run, so a failure printed with its bytes
  // can be reproduced.
  std::mt19937 random(2116);
  const auto start = std::chrono::steady_clock::now();
  std::uint32_t placed = 0;
  for (int round = 0; round < 300; ++round) {
    Screen screen(20, 6);
    std::string bytes;
    // Each round has 40 sequences, each an opener, 0 to 11 pieces and a closer. An empty closer
    // runs sequences together, and CAN aborts them.
    for (int n = 0; n < 40; ++n) {
      bytes += kOpeners[random() % std::size(kOpeners)];
      for (auto k = random() % 12; k > 0; --k) bytes += kPieces[random() % std::size(kPieces)];
      bytes += kClosers[random() % std::size(kClosers)];
    }
    screen.feed(bytes);
    ASSERT_EQ(screen.verify_invariants(), "") << testing::escape_bytes(bytes);
    ASSERT_LE(screen.images.placements.size(), Screen::kPlacementLimit);
    ASSERT_LE(screen.images.chunk_work.rows, ImageChunkWork::kRowLimit);
    // On a fresh screen image_generation counts the successful placements, so the sum shows that
    // the random input does reach placement.
    placed += screen.images.image_generation;
  }
  EXPECT_GT(placed, 300u);  // the sequences do reach placement
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace quenlar
