/*
 * Drives whole kitty graphics commands through run_kitty on real Screen objects and checks what
 * they leave behind: placements, the cursor, kept image files, stored ids, blanked grid cells, and
 * bounds on heap and time. Most table cases start from run(), which builds a fresh 80 x 24 screen
 * with the cursor at row 3, column 4. outcome() then reduces the screen to an Outcome, so a single
 * EXPECT_EQ covers a whole case. The PrintTo overloads make gtest print Shown and Outcome readably
 * on a mismatch. Image payloads come from the support encoders and are base64 wrapped before
 * sending.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "vt/src/screen/images/place_image.hpp"
#include "vt/src/screen/screen.hpp"
#include "vt/tests/support/heap_peak.hpp"
#include "vt/tests/support/image_encoders.hpp"
#include "vt/tests/support/image_screen.hpp"

namespace quenlar {
namespace {

using testing::base64;
using testing::run_kitty;

// What a placement shows of a command: its image number and its rectangle.
struct Shown {
  // Copied from ImagePlacement::image_number; 0 in the expectations means the command carried no
  // id.
  std::uint32_t image_number;
  // Row and column of the top left cell, then the width and height in cells, in the order
  // outcome() fills them.
  std::int32_t row, col, cols, rows;
  friend bool operator==(const Shown&, const Shown&) = default;
};

// gtest finds this overload by argument lookup and uses it instead of dumping raw bytes when a
// Shown differs.
void PrintTo(const Shown& s, std::ostream* out) {
  *out << "#" << s.image_number << " at " << s.row << "," << s.col << " " << s.cols << "x" << s.rows;
}

struct Outcome {
  std::vector<Shown> shown;
  std::int32_t cursor_row, cursor_col;
  // Count of image files the screen keeps, taken from images.image_files.size().
  std::size_t files;
  // Ids found in the kitty image store, in ascending order because outcome() scans them in order.
  std::vector<std::uint32_t> stored;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
  *out << "shown [";
  // The comma operator prints each entry and then its separator within one loop statement.
  for (const Shown& s : o.shown) PrintTo(s, out), *out << "; ";
  *out << "] cursor " << o.cursor_row << "," << o.cursor_col << " files " << o.files << " stored [";
  for (std::uint32_t id : o.stored) *out << id << " ";
  *out << "]";
}

// Builds an Outcome in field order: placements, then the cursor, then the file count, then the
// stored ids. This is the order the aggregate initialiser needs.
Outcome outcome(const Screen& s) {
  Outcome o{{}, s.cursor.cursor_row, s.cursor.cursor_col, s.images.image_files.size(), {}};
  for (const ImagePlacement& p : s.images.placements) o.shown.push_back({p.image_number, p.row, p.col, p.cols, p.rows});
  // Only ids 0 to 63 are probed, so an image stored under a higher id never shows in stored. Every
  // test here uses ids below 64.
  for (std::uint32_t id = 0; id < 64; ++id) {
    if (s.images.kitty_images.find(id) != nullptr) o.stored.push_back(id);
  }
  return o;
}

// Runs the commands on an 80 x 24 screen with the cursor at row 3, column 4.
Screen run(const std::vector<std::string>& commands) {
  Screen screen(80, 24);
  screen.cursor.cursor_row = 3;
  screen.cursor.cursor_col = 4;
  for (const std::string& c : commands) run_kitty(screen, c);
  return screen;
}

// The outcome of a command that must leave no trace: no placement, the cursor where run() put it,
// no file and nothing stored.
const Outcome kNothing{{}, 3, 4, 0, {}};

// Expectation with exactly one placement; files and stored default to none, which is what most
// cases want.
Outcome one(Shown shown, std::int32_t cursor_row, std::int32_t cursor_col, std::size_t files = 0,
            std::vector<std::uint32_t> stored = {}) {
  return {{shown}, cursor_row, cursor_col, files, std::move(stored)};
}

// The expected sizes fit cells 8 pixels wide and 16 tall, with partial cells rounded up. 2 x 1
// pixels give 1 x 1 cells, 16 x 16 give 2 x 1, and 24 wide gives 3 columns. Without C=1 the cursor
// moves to the row below the image and keeps its column, so 3 plus 1 row gives row 4.
TEST(KittyGraphics, ActionsOnTheGrid) {
  const std::string png_bytes = testing::encode_png({16, 16, PNG_COLOR_TYPE_RGB, 8});
  const std::string png = base64(png_bytes);
  // The JPEGs are 24 x 16 pixels, which is why the decoded cases expect 3 columns by 1 row.
  const auto jpeg = [](testing::JpegColour colour) { return base64(testing::encode_jpeg({24, 16, colour})); };
  const std::string bmp = base64("BM\x36\x00\x00\x00\x00\x00\x00\x00");
  // 16 x 16 RGBA pixels at 4 bytes each. With c=4 the width is 32 pixels, so the 16 x 16 image
  // scales to 32 tall, which is 2 rows, and the cursor lands on row 5.
  const std::string rgba16x16 = base64(std::string(16 * 16 * 4, '\x40'));
  const std::string two_rgb = "AAAA////";  // two RGB pixels
  const struct {
    const char* name;
    std::vector<std::string> commands;
    Outcome want;
  } cases[] = {
      {"two RGB pixels take one cell", {"a=T,f=24,s=2,v=1;" + two_rgb}, one({0, 3, 4, 1, 1}, 4, 4)},
      {"C=1 keeps the cursor", {"a=T,f=24,s=2,v=1,C=1;" + two_rgb}, one({0, 3, 4, 1, 1}, 3, 4)},
      {"transmit only changes nothing", {"a=t,f=24,s=2,v=1;" + two_rgb}, kNothing},
      {"too few RGBA bytes", {"a=T,f=32,s=2,v=2;" + base64(std::string(12, 'x'))}, kNothing},
      {"exactly enough RGBA bytes", {"a=T,f=32,s=2,v=2;" + base64(std::string(16, 'x'))},
       one({0, 3, 4, 1, 1}, 4, 4)},
      {"RGB one byte short", {"a=T,f=24,s=2,v=2;" + base64(std::string(11, 'x'))}, kNothing},
      {"RGB exactly", {"a=T,f=24,s=2,v=2;" + base64(std::string(12, 'x'))}, one({0, 3, 4, 1, 1}, 4, 4)},
      {"an unknown format is RGBA", {"a=T,f=7,s=2,v=2;" + base64(std::string(12, 'x'))}, kNothing},
      {"4097 wide", {"a=T,f=24,s=4097,v=1;" + base64(std::string(4097 * 3, 'x'))}, kNothing},
      {"not base64", {"a=T,f=24,s=2,v=1;AAAA!///"}, kNothing},
      {"chunks join; the last one's keys do nothing",
       {"a=T,f=24,s=2,v=1,m=1;AAAA", "a=q,f=32,s=9,c=7,m=0;////"}, one({0, 3, 4, 1, 1}, 4, 4)},
      {"a chunk with m on waits", {"a=T,f=24,s=2,v=1,m=1;AAAA////"}, kNothing},
      {"a query is a chunk while collecting", {"a=T,f=24,s=2,v=1,m=1;AAAA", "a=q,m=1;//", "m=0;//"},
       one({0, 3, 4, 1, 1}, 4, 4)},
      {"a query writes and changes nothing", {"a=q,i=1;"}, kNothing},
      {"file medium", {"a=T,t=f,f=24,s=2,v=1;" + base64("/etc/passwd")}, kNothing},
      {"temporary file medium", {"a=T,t=t,f=100;" + base64("/tmp/x.png")}, kNothing},
      {"shared memory medium", {"a=T,t=s,f=24,s=2,v=1;" + base64("/shm")}, kNothing},
      {"PNG shown once: header size, file kept", {"a=T,f=100;" + png}, one({0, 3, 4, 2, 1}, 4, 4, 1)},
      {"PNG with an id: decoded and stored", {"a=T,f=100,i=5;" + png}, one({5, 3, 4, 2, 1}, 4, 4, 0, {5})},
      {"PNG transmitted under an id", {"a=t,f=100,i=5;" + png}, {{}, 3, 4, 0, {5}}},
      {"not an image file", {"a=T,f=100;" + bmp}, kNothing},
      {"JPEG RGB decoded", {"a=T,i=2,f=100;" + jpeg(testing::JpegColour::Rgb)}, one({2, 3, 4, 3, 1}, 4, 4, 0, {2})},
      {"JPEG grey decoded", {"a=T,i=2,f=100;" + jpeg(testing::JpegColour::Grey)}, one({2, 3, 4, 3, 1}, 4, 4, 0, {2})},
      {"JPEG CMYK refused when decoded", {"a=T,i=2,f=100;" + jpeg(testing::JpegColour::Cmyk)}, kNothing},
      {"JPEG CMYK shown once: header size", {"a=T,f=100;" + jpeg(testing::JpegColour::Cmyk)},
       one({0, 3, 4, 3, 1}, 4, 4, 1)},
      {"GIF decoded", {"a=T,i=2,f=100;" + base64(testing::encode_gif({20, 10, 2, 2, 5, 5}))},
       one({2, 3, 4, 3, 1}, 4, 4, 0, {2})},
      {"GIF without a frame", {"a=T,i=2,f=100;" + base64(testing::encode_gif({20, 10, 0, 0, 4, 4, true, false}))},
       kNothing},
      {"PNG cut in its pixel data", {"a=T,i=2,f=100;" + base64(png_bytes.substr(0, png_bytes.size() - 20))},
       kNothing},
      {"c=4 of 16 x 16 pixels: 2 rows", {"a=T,c=4,f=32,s=16,v=16;" + rgba16x16}, one({0, 3, 4, 4, 2}, 5, 4)},
      {"c=20000 is the screen width", {"a=T,c=20000,r=1,f=32,s=16,v=16;" + rgba16x16},
       one({0, 3, 4, 80, 1}, 4, 4)},
      {"placeholders: stored, not shown", {"a=T,U=1,i=3,f=24,s=2,v=1;" + two_rgb}, {{}, 3, 4, 0, {3}}},
      {"placeholders without an id: nothing", {"a=T,U=1,f=24,s=2,v=1;" + two_rgb}, kNothing},
      {"i=-5 is no id", {"a=T,i=-5,f=24,s=2,v=1;" + two_rgb}, one({0, 3, 4, 1, 1}, 4, 4)},
      {"display of nothing stored", {"a=p,i=7"}, kNothing},
      {"display of a stored image, own size",
       {"a=t,i=7,f=24,s=2,v=1,c=9;" + two_rgb, "a=p,i=7,c=3,C=1"}, one({7, 3, 4, 3, 1}, 3, 4, 0, {7})},
  };
  // Each case gets its own screen from run(), so no state carries over from one case to the next.
  for (const auto& c : cases) {
    const Screen screen = run(c.commands);
    EXPECT_EQ(outcome(screen), c.want) << c.name;
    // No case may queue a reply, including the query cases.
    EXPECT_TRUE(screen.queues.replies.empty()) << c.name;
  }
}

// A 16 x 17 pixel image is 2 columns by 2 rows (17 pixels round up to a second row). Placed at row
// 2, column 1, it blanks columns 1 and 2 of rows 2 and 3.
TEST(KittyGraphics, ShownImagesBlankTheirCells) {
  Screen screen = testing::lettered_screen(12, 8);
  screen.cursor.cursor_row = 2;
  screen.cursor.cursor_col = 1;
  run_kitty(screen, "a=T,f=24,s=16,v=17;" + base64(std::string(16 * 17 * 3, 'x')));
  EXPECT_EQ(testing::grid_dump(screen),
            (std::vector<std::string>{"aaaaaaaaaaaa", "bbbbbbbbbbbb", "c..ccccccccc", "d..ddddddddd",
                                      "eeeeeeeeeeee", "ffffffffffff", "gggggggggggg", "hhhhhhhhhhhh"}));
  // The cursor ends at row 2 plus the image's 2 rows.
  EXPECT_EQ(screen.cursor.cursor_row, 4);
  // Deleting the placement leaves the cells blank.
  run_kitty(screen, "a=d");
  EXPECT_TRUE(screen.images.placements.empty());
  EXPECT_EQ(testing::grid_dump(screen)[2], "c..ccccccccc");
}

TEST(KittyGraphics, DeletionByTarget) {
  // Images 1 and 2 stored and shown at rows 0 and 3 (2 rows each), image 1
  // shown again at row 6.
  const auto setup = [] {
    Screen screen(80, 24);
    run_kitty(screen, "a=T,i=1,f=24,s=8,v=32;" + base64(std::string(8 * 32 * 3, 'x')));
    screen.cursor.cursor_row = 3;
    run_kitty(screen, "a=T,i=2,f=24,s=8,v=32;" + base64(std::string(8 * 32 * 3, 'x')));
    screen.cursor.cursor_row = 6;
    run_kitty(screen, "a=p,i=1");
    screen.cursor.cursor_row = 4;
    return screen;
  };
  const struct {
    const char* command;
    std::vector<std::int32_t> rows_left;
    std::vector<std::uint32_t> stored;
  } cases[] = {
      {"a=d", {}, {1, 2}},
      {"a=d,d=a", {}, {1, 2}},
      {"a=d,d=A", {}, {}},
      {"a=d,d=c", {0, 6}, {1, 2}},  // the one covering the cursor row
      {"a=d,d=C", {0, 6}, {1, 2}},
      {"a=d,d=i,i=1", {3}, {1, 2}},
      {"a=d,d=I,i=1", {3}, {2}},
      {"a=d,d=i,i=9", {0, 3, 6}, {1, 2}},
      {"a=d,d=x", {0, 3, 6}, {1, 2}},
  };
  for (const auto& c : cases) {
    Screen screen = setup();
    // Every case starts from the same three placements, so rows_left always tells which ones were
    // removed.
    ASSERT_EQ(screen.images.placements.size(), 3u);
    run_kitty(screen, c.command);
    std::vector<std::int32_t> rows_left;
    for (const ImagePlacement& p : screen.images.placements) rows_left.push_back(p.row);
    EXPECT_EQ(rows_left, c.rows_left) << c.command;
    EXPECT_EQ(outcome(screen).stored, c.stored) << c.command;
  }
}

TEST(KittyGraphics, ZlibOutputUpTo64MiB) {
  // 4096 x 4096 RGBA is 67,108,864 bytes, exactly 64 MiB, so over is one byte past the largest
  // accepted inflated size.
  const std::string at_limit = base64(testing::deflate_zlib(std::string(4096ull * 4096 * 4, '\0')));
  const std::string over = base64(testing::deflate_zlib(std::string(4096ull * 4096 * 4 + 1, '\0')));
  // Each pair holds a pointer to the payload and whether a placement is expected. The pointer
  // avoids copying megabytes of base64 into the initialiser list.
  for (const auto& [payload, placed] : {std::pair{&at_limit, true}, std::pair{&over, false}}) {
    Screen screen(80, 24);
    const auto peak = testing::heap_peak_during(
        [&] { run_kitty(screen, "a=T,o=z,f=32,s=4096,v=4096,C=1;" + *payload); });
    // The one byte larger stream is refused outright, not placed with its extra byte ignored.
    EXPECT_EQ(screen.images.placements.size(), placed ? 1u : 0u);
    // Raw pixels are only counted, never inflated into memory.
    EXPECT_LT(peak, 4 * 1024 * 1024u);
  }
  // An encoded file is inflated to be read.
  Screen screen(80, 24);
  // An f=100 PNG compressed with o=z is inflated, read from its header and kept as a file, because
  // the command has no id.
  run_kitty(screen, "a=T,o=z,f=100;" + base64(testing::deflate_zlib(testing::encode_png({16, 16, PNG_COLOR_TYPE_RGB, 8}))));
  EXPECT_EQ(screen.images.placements.size(), 1u);
  EXPECT_EQ(screen.images.image_files.size(), 1u);
}

TEST(KittyGraphics, ChunksStopAt8MiB) {
  // 8 MiB of base64 is 2048 x 1024 RGB pixels.
  constexpr std::size_t kLimit = 8 * 1024 * 1024;
  // 262,140 is 65,535 times 4, so every chunk but the last holds whole groups of four base64
  // characters. With 8,388,608 characters there are 32 full chunks and a last one of 128.
  constexpr std::size_t kChunk = 262'140;
  // Sends an empty first chunk carrying the keys, then total 'A' characters split across
  // continuation chunks. It returns how many placements result.
  const auto send = [&](std::size_t total) {
    Screen screen(80, 24);
    run_kitty(screen, "a=T,f=24,s=2048,v=1024,C=1,m=1;");
    for (std::size_t sent = 0; sent < total;) {
      const std::size_t n = std::min(kChunk, total - sent);
      sent += n;
      // Every chunk but the last carries m=1. The one that reaches the total carries m=0, which
      // ends collection and runs the command.
      run_kitty(screen, std::string(sent < total ? "m=1;" : "m=0;") + std::string(n, 'A'));
    }
    return screen.images.placements.size();
  };
  // 8,388,608 base64 characters decode to 6,291,456 bytes, exactly 2048 x 1024 x 3, so the image
  // is placed.
  EXPECT_EQ(send(kLimit), 1u);
  // The last chunk would pass the limit and is dropped: too few pixels.
  EXPECT_EQ(send(kLimit + 4), 0u);
}

// Transmits 33 two-pixel images under ids 1 to 33 without displaying them.
TEST(KittyGraphics, StoreHoldsThirtyTwoImages) {
  Screen screen(80, 24);
  for (std::uint32_t id = 1; id <= 33; ++id) {
    run_kitty(screen, "a=t,f=24,s=2,v=1,i=" + std::to_string(id) + ";AAAA////");
  }
  EXPECT_EQ(screen.images.kitty_images.size(), 32u);
  // The newest id survives the limit, so the store makes room by dropping an older image.
  EXPECT_NE(screen.images.kitty_images.find(33), nullptr);
}

TEST(KittyGraphics, DecodingPerChunkIsBounded) {
  const std::string png = base64(testing::encode_png({64, 64, PNG_COLOR_TYPE_RGB, 8}));
  Screen screen(80, 24);
  // Leaves the chunk budget one pixel short of a 64 x 64 image (4096 pixels), so decoding this PNG
  // would pass kPixelLimit by one.
  screen.images.chunk_work.pixels = ImageChunkWork::kPixelLimit - 64 * 64 + 1;
  run_kitty(screen, "a=T,i=1,f=100;" + png);
  EXPECT_TRUE(screen.images.placements.empty());
  EXPECT_TRUE(screen.images.kitty_images.empty());
  // After this call the same command decodes, stores and places the image.
  drop_chunk_images(screen);
  run_kitty(screen, "a=T,i=1,f=100;" + png);
  EXPECT_EQ(screen.images.placements.size(), 1u);
}

// A chunk of small commands that each ask for the tallest image, or display
// a stored 64 MiB image again and again: the chunk's work stays bounded and
// no pixel is copied.
TEST(KittyGraphics, ManyTallImagesInOneChunkStayBounded) {
  // 64 MiB of zero RGBA bytes, deflated so the stored 4096 x 4096 image costs little to send.
  const std::string zeros = base64(testing::deflate_zlib(std::string(4096ull * 4096 * 4, '\0')));
  const struct {
    const char* name;
    std::string setup;
    std::string command;
  } cases[] = {
      {"transmit and display", "", "a=T,f=24,s=1,v=1,r=4096;AAAA"},
      {"display a stored image", "a=t,i=1,o=z,f=32,s=4096,v=4096;" + zeros, "a=p,i=1"},
      {"display it with every row", "a=t,i=1,o=z,f=32,s=4096,v=4096;" + zeros, "a=p,i=1,c=80"},
  };
  for (const auto& c : cases) {
    Screen screen(80, 24);
    screen.content.history_limit = 10;  // scrolled rows are not what is measured
    if (!c.setup.empty()) run_kitty(screen, c.setup);
    const auto start = std::chrono::steady_clock::now();
    // 2000 commands run as one chunk. The bound on rows, the heap peak under 1 MiB and the time
    // limit are checked together afterwards.
    const auto peak = testing::heap_peak_during([&] {
      for (int i = 0; i < 2000; ++i) run_kitty(screen, c.command);
    });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.name;
    // The per-chunk row count stays capped at kRowLimit, while each case still leaves at least one
    // placement.
    EXPECT_LE(screen.images.chunk_work.rows, ImageChunkWork::kRowLimit) << c.name;
    EXPECT_FALSE(screen.images.placements.empty()) << c.name;
    EXPECT_LT(peak, 1024 * 1024u) << c.name;
  }
}

}  // namespace
}  // namespace quenlar
