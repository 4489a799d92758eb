/*
 * Drives osc_inline_file with OSC 1337 payloads on a fresh 80 x 24 screen and checks which
 * placements appear, which file is kept and where the cursor ends. A File= payload carries its
 * arguments and then base64 data after a colon. MultipartFile=, FilePart= and FileEnd build the
 * same data across calls, with the collected data and an active flag held in screen.images between
 * calls.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "vt/src/screen/images/inline_files.hpp"
#include "vt/src/screen/screen.hpp"
#include "vt/tests/support/image_encoders.hpp"
#include "vt/tests/support/image_screen.hpp"

namespace quenlar {
namespace {

using testing::base64;
using testing::encode_png;

// Row and column of the placement's top-left cell, then its extent in columns and rows, in the
// order shown() fills them.
struct Cells {
  std::int32_t row, col, cols, rows;
  friend bool operator==(const Cells&, const Cells&) = default;
};

void PrintTo(const Cells& c, std::ostream* out) { *out << c.row << "," << c.col << " " << c.cols << "x" << c.rows; }

std::vector<Cells> shown(const Screen& s) {
  std::vector<Cells> out;
  for (const ImagePlacement& p : s.images.placements) out.push_back({p.row, p.col, p.cols, p.rows});
  return out;
}

std::string png(std::uint32_t w, std::uint32_t h) { return encode_png({w, h, PNG_COLOR_TYPE_RGB, 8}); }

// Writes the signature, the width and the height as 2 bytes each, little-endian, and then a short
// fixed tail. There is no frame, so a placement can rest only on the header size.
std::string gif_screen(std::uint16_t w, std::uint16_t h) {
  std::string g = "GIF89a";
  for (const std::uint16_t v : {w, h}) {
    g += static_cast<char>(v & 0xFF);
    g += static_cast<char>(v >> 8);
  }
  return g + std::string("\x00\x00\x00;", 4);
}

// Payloads of OSC 1337 on an 80 x 24 screen, cursor at row 5, column 3.
TEST(InlineFiles, FilesArgumentsAndTransfersInParts) {
  const std::string small_png = png(16, 32);
  const std::string small = base64(small_png);
  // The offset of the first IDAT, used to cut the file a few bytes into its image data.
  std::size_t idat = 0;
  for (const auto& chunk : testing::png_chunks(small_png)) {
    if (chunk.type == "IDAT" && idat == 0) idat = chunk.offset;
  }
  ASSERT_GT(idat, 0u);
  const std::string jpeg_cmyk = base64(testing::encode_jpeg({24, 16, testing::JpegColour::Cmyk}));
  std::string bad_crc = png(16, 32);
  bad_crc[29] = static_cast<char>(bad_crc[29] ^ 1);  // the header chunk's checksum
  // Placement depends only on the header size. A CMYK JPEG, a GIF without a frame and a PNG cut
  // inside its pixel data are still placed. A damaged header checksum, a side over 4096 or an
  // unknown format places nothing.
  const struct {
    const char* name;
    std::vector<std::string> payloads;
    std::vector<Cells> want;
  } cases[] = {
      {"16 x 32 pixels, no size", {"File=inline=1:" + small}, {{5, 3, 2, 2}}},
      {"a download is passed over", {"File=name=eC5wbmc=:" + small}, {}},
      {"no data", {"File=inline=1"}, {}},
      {"not base64", {"File=inline=1:" + small.substr(0, 8) + "!" + small.substr(8)}, {}},
      {"white space inside base64 is passed over", {"File=inline=1:" + small.substr(0, 8) + "\r\n " + small.substr(8)},
       {{5, 3, 2, 2}}},
      {"half the screen", {"File=inline=1;width=50%:" + base64(png(100, 100))}, {{3, 3, 40, 20}}},
      {"cells, aspect free", {"File=inline=1;width=10;height=5;preserveAspectRatio=0:" + small}, {{5, 3, 10, 5}}},
      {"cells, aspect kept", {"File=inline=1;width=10;height=5:" + base64(png(16, 16))}, {{5, 3, 10, 5}}},
      {"wider than the screen", {"File=inline=1:" + base64(png(800, 100))}, {{5, 3, 80, 5}}},
      {"pixels round up", {"File=inline=1;width=20px:" + base64(png(16, 16))}, {{5, 3, 3, 1}}},
      {"width=abc is auto", {"File=inline=1;width=abc:" + small}, {{5, 3, 2, 2}}},
      {"width=+3", {"File=inline=1;width=+3:" + base64(png(8, 16))}, {{5, 3, 3, 3}}},
      {"height=5000 is 4096 rows", {"File=C;inline=1;height=5000:" + small}, {{-4073, 3, 80, 4096}}},
      {"JPEG, CMYK header read", {"File=inline=1:" + jpeg_cmyk}, {{5, 3, 3, 1}}},
      {"GIF logical screen", {"File=inline=1:" + base64(gif_screen(24, 40))}, {{5, 3, 3, 3}}},
      {"GIF 0 wide", {"File=inline=1:" + base64(gif_screen(0, 10))}, {}},
      {"GIF 4097 wide", {"File=inline=1:" + base64(gif_screen(4097, 10))}, {}},
      {"PNG 4097 wide", {"File=inline=1:" + base64(png(4097, 1))}, {}},
      {"PNG header checksum damaged", {"File=inline=1:" + base64(bad_crc)}, {}},
      {"PNG cut before its header ends", {"File=inline=1:" + base64(small_png.substr(0, 30))}, {}},
      {"PNG cut in its pixel data", {"File=inline=1:" + base64(small_png.substr(0, idat + 12))}, {{5, 3, 2, 2}}},
      {"BMP", {"File=inline=1:" + base64("BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00")}, {}},
      {"three parts", {"MultipartFile=inline=1", "FilePart=" + small.substr(0, 10), "FilePart=" + small.substr(10, 20),
                       "FilePart=" + small.substr(30), "FileEnd"},
       {{5, 3, 2, 2}}},
      {"FileEnd alone", {"FileEnd"}, {}},
      {"a transfer that is not inline collects nothing", {"MultipartFile=name=eA==", "FilePart=" + small, "FileEnd"}, {}},
      {"a File= abandons the transfer",
       {"MultipartFile=inline=1", "FilePart=" + small, "File=x=1", "FileEnd"}, {}},
      {"FileEnd twice places once", {"MultipartFile=inline=1", "FilePart=" + small, "FileEnd", "FileEnd"},
       {{5, 3, 2, 2}}},
      {"an exact name only", {"Filex=inline=1:" + small, "FileEndx", "File", "FilePart"}, {}},
  };
  for (const auto& c : cases) {
    Screen screen(80, 24);
    screen.cursor.cursor_row = 5;
    screen.cursor.cursor_col = 3;
    for (const std::string& p : c.payloads) osc_inline_file(screen, p);
    EXPECT_EQ(shown(screen), c.want) << c.name;
    EXPECT_EQ(screen.images.image_files.size(), c.want.size()) << c.name;
    if (!c.want.empty()) {
      // An image that would pass the last row is moved up until its bottom sits on row 23. For
      // example, 20 rows from row 5 start at row 3, and 4096 rows start at 23 - 4096 = -4073. The
      // cursor then goes below the image, clamped to row 23, and returns to the image's column.
      EXPECT_EQ(screen.cursor.cursor_row, std::min(c.want[0].row + c.want[0].rows, 23)) << c.name;
      EXPECT_EQ(screen.cursor.cursor_col, c.want[0].col) << c.name;
    } else {
      // A refused or non-inline transfer leaves the cursor where it was.
      EXPECT_EQ(screen.cursor.cursor_row, 5) << c.name;
    }
  }
}

TEST(InlineFiles, KeptFileIsTheDecodedImage) {
  Screen screen(80, 24);
  const std::string image = png(16, 32);
  osc_inline_file(screen, "File=inline=1:" + base64(image));
  ASSERT_EQ(screen.images.image_files.size(), 1u);
  // The kept bytes are the decoded PNG, not the base64 text, and they are marked by the same
  // generation as the placement that shows them.
  EXPECT_EQ(screen.images.image_files[0].bytes, image);
  EXPECT_EQ(screen.images.image_files[0].kind, ImageFile::Kind::EncodedFile);
  EXPECT_EQ(screen.images.image_files[0].generation, screen.images.placements[0].generation);
}

TEST(InlineFiles, PartsStopAt8MiBAndTheTransferGoesOn) {
  constexpr std::size_t kLimit = 8 * 1024 * 1024;
  Screen screen(80, 24);
  osc_inline_file(screen, "MultipartFile=inline=1");
  osc_inline_file(screen, "FilePart=" + std::string(kLimit - 4, 'A'));
  osc_inline_file(screen, "FilePart=AAAAAAAA");  // would pass the limit: dropped
  // The collected size equals the base64 character count, so parts are kept undecoded. A part that
  // would take the total past 8 MiB is dropped whole, while the transfer stays active.
  EXPECT_EQ(screen.images.multipart_data.size(), kLimit - 4);
  EXPECT_TRUE(screen.images.multipart_active);
  osc_inline_file(screen, "FilePart=AAAA");  // exactly at the limit
  EXPECT_EQ(screen.images.multipart_data.size(), kLimit);
  osc_inline_file(screen, "FileEnd");
  // FileEnd closes the transfer and clears the collected data, even when that data is no image.
  EXPECT_FALSE(screen.images.multipart_active);
  EXPECT_TRUE(screen.images.multipart_data.empty());
  EXPECT_TRUE(screen.images.placements.empty());  // all zero bytes: not an image
}

}  // namespace
}  // namespace quenlar
