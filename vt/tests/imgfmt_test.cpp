/*
 * Checks the PNG, JPEG and GIF readers against files built by the test encoders. Each case
 * compares the size given by the format's own size reader and decoder with what probe_image_size
 * reads from headers alone and what decode_image_file returns after a full decode. Damaged files
 * are made by cutting or flipping bytes at chunk or marker offsets found in the encoded file, so
 * they follow the encoder's layout rather than fixed positions. Further tests pin the limits: 4096
 * pixels a side, the scan count and coefficient memory of progressive JPEG, the GIF canvas bytes
 * and MemoryBudget's accounting. A seeded loop then feeds damaged and random files to fuzz_one.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "vt/src/imgfmt/fuzz.hpp"
#include "vt/src/imgfmt/gif.hpp"
#include "vt/src/imgfmt/image_file.hpp"
#include "vt/src/imgfmt/jpeg.hpp"
#include "vt/src/imgfmt/memory_budget.hpp"
#include "vt/src/imgfmt/png.hpp"
#include "vt/tests/support/image_encoders.hpp"

namespace quenlar {
namespace {

using testing::encode_gif;
using testing::encode_jpeg;
using testing::encode_png;
using testing::GifSpec;
using testing::JpegColour;
using testing::JpegSpec;
using testing::PngSpec;

// Builds the optional the readers return, so an expectation compares directly with their result;
// nullopt stands for a refusal.
std::optional<ImageSize> size(std::int32_t w, std::int32_t h) { return ImageSize{w, h}; }

// Returns the first chunk of that type in the encoded PNG, with its offset and length. It throws
// instead of returning a default, so a test built on a missing chunk fails at once.
testing::PngChunk chunk(const std::string& png, const std::string& type) {
  for (const auto& c : testing::png_chunks(png)) {
    if (c.type == type) return c;
  }
  throw std::logic_error("no chunk " + type);
}

TEST(PngDecoder, ReadsEveryColourTypeAndDepth) {
  const struct {
    const char* name;
    PngSpec spec;
  } cases[] = {
      {"palette 1-bit", {5, 3, PNG_COLOR_TYPE_PALETTE, 1}},
      {"palette 2-bit", {5, 3, PNG_COLOR_TYPE_PALETTE, 2}},
      {"palette 4-bit with tRNS", {5, 3, PNG_COLOR_TYPE_PALETTE, 4, false, true}},
      {"palette 8-bit", {5, 3, PNG_COLOR_TYPE_PALETTE, 8}},
      {"grey 1-bit", {9, 2, PNG_COLOR_TYPE_GRAY, 1}},
      {"grey 8-bit with tRNS", {9, 2, PNG_COLOR_TYPE_GRAY, 8, false, true}},
      {"grey 16-bit", {9, 2, PNG_COLOR_TYPE_GRAY, 16}},
      {"grey and alpha 16-bit", {3, 7, PNG_COLOR_TYPE_GRAY_ALPHA, 16}},
      {"RGB 8-bit", {3, 7, PNG_COLOR_TYPE_RGB, 8}},
      {"RGB 16-bit", {3, 7, PNG_COLOR_TYPE_RGB, 16}},
      {"RGBA 8-bit interlaced", {17, 13, PNG_COLOR_TYPE_RGBA, 8, true}},
      {"4096 wide", {4096, 1, PNG_COLOR_TYPE_GRAY, 8}},
  };
  for (const auto& c : cases) {
    const std::string png = encode_png(c.spec);
    // The spec's dimensions are cast to the signed 32-bit type that ImageSize is built from.
    const auto expected = size(static_cast<std::int32_t>(c.spec.width), static_cast<std::int32_t>(c.spec.height));
    // All four entry points must agree on the same size: the header reader, the PNG decoder, the
    // format-sniffing probe and the full decode.
    EXPECT_EQ(png_read_size(png), expected) << c.name;
    EXPECT_EQ(png_decode(png), expected) << c.name;
    EXPECT_EQ(probe_image_size(png), expected) << c.name;
    EXPECT_EQ(decode_image_file(png), expected) << c.name;
  }
}

TEST(PngDecoder, RefusesDamagedData) {
  const std::string png = encode_png({16, 16, PNG_COLOR_TYPE_RGB, 8});
  // A PNG chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC. So offset + 8 is
  // where the data starts and offset + 8 + length is the CRC. IHDR holds 13 data bytes, so
  // ihdr.offset + 14 cuts one byte short of its end.
  const auto ihdr = chunk(png, "IHDR");
  const auto idat = chunk(png, "IDAT");
  // Changes one bit of one byte in a copy, leaving the length unchanged.
  auto flip = [&](std::size_t at) {
    std::string bad = png;
    bad[at] = static_cast<char>(bad[at] ^ 0x40);
    return bad;
  };
  const struct {
    const char* name;
    std::string bytes;
    bool header_reads;  // everything before the image data is intact
  } cases[] = {
      {"only the signature", png.substr(0, 8), false},
      {"cut inside the header", png.substr(0, ihdr.offset + 14), false},
      {"cut inside the image data", png.substr(0, idat.offset + 8 + idat.length / 2), true},
      {"bad header CRC", flip(ihdr.offset + 8 + ihdr.length), false},
      {"bad image data CRC", flip(idat.offset + 8 + idat.length), true},
      {"bad compressed data", flip(idat.offset + 8), true},
      {"4097 pixels wide", encode_png({4097, 1, PNG_COLOR_TYPE_GRAY, 8}), false},
      {"4097 pixels high", encode_png({1, 4097, PNG_COLOR_TYPE_GRAY, 8}), false},
  };
  // The header readers must succeed exactly when everything before IDAT is intact. A full decode
  // must fail in every case, including those whose header reads.
  for (const auto& c : cases) {
    EXPECT_EQ(png_read_size(c.bytes).has_value(), c.header_reads) << c.name;
    EXPECT_EQ(probe_image_size(c.bytes).has_value(), c.header_reads) << c.name;
    EXPECT_EQ(png_decode(c.bytes), std::nullopt) << c.name;
    EXPECT_EQ(decode_image_file(c.bytes), std::nullopt) << c.name;
  }
}

TEST(JpegDecoder, ReadsGreyAndRgbAndRefusesOtherColourSpaces) {
  const struct {
    const char* name;
    JpegSpec spec;
    bool decodes;
  } cases[] = {
      {"grey", {13, 9, JpegColour::Grey}, true},
      {"RGB 4:2:0", {13, 9, JpegColour::Rgb}, true},
      {"RGB 4:4:4 progressive", {13, 9, JpegColour::Rgb, true, true}, true},
      {"grey progressive", {40, 3, JpegColour::Grey, true}, true},
      {"CMYK", {13, 9, JpegColour::Cmyk}, false},
      {"CMYK progressive", {13, 9, JpegColour::Cmyk, true}, false},
  };
  for (const auto& c : cases) {
    // CMYK files still yield their size from the header; only the decoders refuse them.
    const std::string jpeg = encode_jpeg(c.spec);
    const auto expected = size(static_cast<std::int32_t>(c.spec.width), static_cast<std::int32_t>(c.spec.height));
    EXPECT_EQ(jpeg_read_size(jpeg), expected) << c.name;
    EXPECT_EQ(probe_image_size(jpeg), expected) << c.name;
    EXPECT_EQ(jpeg_decode(jpeg), c.decodes ? expected : std::nullopt) << c.name;
    EXPECT_EQ(decode_image_file(jpeg), c.decodes ? expected : std::nullopt) << c.name;
  }
}

TEST(JpegDecoder, RefusesDamagedOrOversizedData) {
  const std::string jpeg = encode_jpeg({32, 32, JpegColour::Rgb});
  // FF DA is the JPEG start-of-scan marker. Damage is placed relative to it so that the headers
  // stay intact.
  const std::size_t scan = jpeg.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  std::string garbled = jpeg;
  // Every third byte from 20 bytes past the marker becomes 0xFF. The loop stops before the last
  // two bytes, so the end-of-image marker survives and only the entropy-coded data is damaged.
  for (std::size_t i = scan + 20; i < garbled.size() - 2; i += 3) garbled[i] = '\xFF';
  const struct {
    const char* name;
    std::string bytes;
    std::optional<ImageSize> header;
  } cases[] = {
      {"cut inside the frame header", jpeg.substr(0, jpeg.find("\xFF\xC0") + 6), std::nullopt},
      {"cut before the scan", jpeg.substr(0, scan), std::nullopt},
      {"cut inside the scan data", jpeg.substr(0, scan + (jpeg.size() - scan) / 2), size(32, 32)},
      {"garbled scan data", garbled, size(32, 32)},
      {"no end marker", jpeg.substr(0, jpeg.size() - 2), size(32, 32)},
  };
  // A size is read only once the frame header is complete, yet no damaged or truncated file may
  // fully decode.
  for (const auto& c : cases) {
    EXPECT_EQ(jpeg_read_size(c.bytes), c.header) << c.name;
    EXPECT_EQ(jpeg_decode(c.bytes), std::nullopt) << c.name;
  }
  // The library reads the size of a 4097-pixel side; placement refuses it.
  const std::string wide = encode_jpeg({4097, 1, JpegColour::Grey});
  EXPECT_EQ(jpeg_read_size(wide), size(4097, 1));
  EXPECT_EQ(probe_image_size(wide), std::nullopt);
  EXPECT_EQ(decode_image_file(wide), std::nullopt);
}

TEST(JpegDecoder, BoundsTheNumberOfScans) {
  // 1 + 63 x (steps + 1) scans: 253 are read, 316 are too many.
  EXPECT_EQ(jpeg_decode(encode_jpeg({16, 16, JpegColour::Grey, true, false, 3})), size(16, 16));
  EXPECT_EQ(jpeg_decode(encode_jpeg({16, 16, JpegColour::Grey, true, false, 4})), std::nullopt);
}

TEST(JpegDecoder, BoundsTheMemoryOfProgressiveImages) {
  // All coefficients of a progressive image are kept: 2 bytes per sample.
  // 4096 x 4096 grey needs 32 MiB; 4096 x 3000 at full chroma needs 70 MiB.
  EXPECT_EQ(jpeg_decode(encode_jpeg({4096, 4096, JpegColour::Grey, true})), size(4096, 4096));
  // 4096 x 3000 x 3 components x 2 bytes is 73,728,000 bytes, about 70.3 MiB, which is over the 64
  // MiB limit. 4096 x 4096 x 1 x 2 is exactly 32 MiB, which is under it.
  const std::string big = encode_jpeg({4096, 3000, JpegColour::Rgb, true, true});
  EXPECT_EQ(jpeg_read_size(big), size(4096, 3000));
  EXPECT_EQ(jpeg_decode(big), std::nullopt);
}

TEST(GifDecoder, DecodesTheFirstFrameOntoTheLogicalScreen) {
  const struct {
    const char* name;
    GifSpec spec;
    std::optional<ImageSize> decoded;
  } cases[] = {
      {"frame fills the screen", {6, 5, 0, 0, 6, 5}, size(6, 5)},
      {"frame clipped by the screen", {6, 5, 4, 3, 8, 8}, size(6, 5)},
      {"interlaced frame", {6, 9, 0, 0, 6, 9, true, true, true}, size(6, 9)},
      {"empty frame", {6, 5, 0, 0, 0, 0}, size(6, 5)},
      {"no frame", {6, 5, 0, 0, 6, 5, true, false}, std::nullopt},
      {"no colour table", {6, 5, 0, 0, 6, 5, false}, std::nullopt},
      {"screen 0 wide", {0, 10, 0, 0, 1, 1}, std::nullopt},
      {"screen 4097 high", {1, 4097, 0, 0, 1, 1}, std::nullopt},
      // The RGBA canvas counts against the 50,000,000-byte limit.
      {"canvas at the limit", {3535, 3535, 0, 0, 1, 1}, size(3535, 3535)},
      {"canvas past the limit", {3536, 3536, 0, 0, 1, 1}, std::nullopt},
      {"largest screen", {4096, 4096, 0, 0, 1, 1}, std::nullopt},
  };
  // The result is the logical screen size, not the frame size, so clipped and empty frames still
  // give 6 x 5. The canvas limit takes 4 bytes per pixel: 3535 x 3535 x 4 = 49,984,900 fits in
  // 50,000,000, while 3536 x 3536 x 4 = 50,013,184 does not.
  for (const auto& c : cases) {
    const std::string gif = encode_gif(c.spec);
    EXPECT_EQ(gif_decode(gif), c.decoded) << c.name;
    EXPECT_EQ(decode_image_file(gif), c.decoded) << c.name;
  }
}

TEST(GifDecoder, RefusesDamagedFrameData) {
  const std::string gif = encode_gif({32, 32, 0, 0, 32, 32});
  ASSERT_EQ(gif_decode(gif), size(32, 32));
  // The header alone still gives the size to the probe.
  for (const std::size_t cut : {std::size_t{10}, std::size_t{13}, gif.size() / 2, gif.size() - 4}) {
    // A cut at 10 bytes keeps only the 6-byte signature and the 4-byte screen size. That is still
    // enough for the probe, but never for a decode.
    const std::string cut_gif = gif.substr(0, cut);
    EXPECT_EQ(gif_decode(cut_gif), std::nullopt) << cut;
    EXPECT_EQ(probe_image_size(cut_gif), size(32, 32)) << cut;
  }
  // A frame that declares 60,000 x 1,000 pixels passes the limit and is
  // refused before any of its (missing) data is read.
  std::string huge = encode_gif({8, 8, 0, 0, 1, 1});
  // Locates the image descriptor by its introducer byte. The four bytes from desc + 5 are the
  // frame width and height, each 2 bytes little-endian, following the left and top positions.
  const std::size_t desc = huge.find(',');
  huge[desc + 5] = '\x60';
  huge[desc + 6] = '\xEA';
  huge[desc + 7] = '\xE8';
  huge[desc + 8] = '\x03';
  EXPECT_EQ(gif_decode(huge), std::nullopt);
}

TEST(ImageFile, ProbeReadsHeadersOnly) {
  const std::string png = encode_png({16, 32, PNG_COLOR_TYPE_RGB, 8});
  // Keeps the first IDAT's length and type but none of its data. This is enough for a probe and
  // too little for a decode, as the check after the table shows.
  const std::string header_only_png = png.substr(0, chunk(png, "IDAT").offset + 8);
  const struct {
    const char* name;
    std::string bytes;
    std::optional<ImageSize> probed;
  } cases[] = {
      {"PNG up to its image data", header_only_png, size(16, 32)},
      {"GIF screen descriptor", std::string("GIF89a\x20\x00\x10\x00", 10), size(32, 16)},
      {"GIF87a screen descriptor", std::string("GIF87a\x00\x10\x00\x10", 10), size(4096, 4096)},
      {"GIF 0 x 10", std::string("GIF89a\x00\x00\x0A\x00", 10), std::nullopt},
      {"GIF 4097 wide", std::string("GIF89a\x01\x10\x01\x00", 10), std::nullopt},
      {"GIF of 9 bytes", std::string("GIF89a\x01\x00\x01", 9), std::nullopt},
      {"BMP", std::string("BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00", 12), std::nullopt},
      {"empty", "", std::nullopt},
      {"PNG signature cut", png.substr(0, 7), std::nullopt},
      {"JPEG start only", "\xFF\xD8\xFF", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(probe_image_size(c.bytes), c.probed) << c.name;
  EXPECT_EQ(decode_image_file(header_only_png), std::nullopt);
}

TEST(MemoryBudget, RefusesOneByteOverTheLimitAndReturnsWhatIsFreed) {
  // A budget of 100 bytes: 60 + 41 = 101 is refused, while 60 + 40 = 100 fills it exactly.
  // Releasing the 60-byte block drops in_use to 40, so 60 fits again. Releasing nullptr changes
  // nothing.
  imgfmt::MemoryBudget budget(100);
  void* a = budget.allocate(60);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(budget.allocate(41), nullptr);
  void* b = budget.allocate(40);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(budget.in_use(), 100u);
  budget.release(a);
  EXPECT_EQ(budget.in_use(), 40u);
  void* c = budget.allocate(60);
  EXPECT_NE(c, nullptr);
  budget.release(b);
  budget.release(c);
  budget.release(nullptr);
  EXPECT_EQ(budget.in_use(), 0u);
}

TEST(ImageDecoders, HugeImagesFromTinyFilesDecodeWithoutKeepingPixels) {
  // 64 MiB of RGBA pixels compressed to a few hundred kilobytes; the decoder
  // works one row at a time.
  const std::string png = encode_png({4096, 4096, PNG_COLOR_TYPE_RGBA, 8});
  EXPECT_EQ(decode_image_file(png), size(4096, 4096));
}

// Seeded damage to valid files: flipped bits, overwritten and deleted runs,
// cuts. Each decoder must refuse or read the result without a crash or a
// sanitizer report.
TEST(ImageDecoders, FuzzOneSurvivesDamagedFiles) {
  const std::string seeds[] = {
      encode_png({9, 7, PNG_COLOR_TYPE_PALETTE, 4, true, true}),
      encode_png({9, 7, PNG_COLOR_TYPE_RGBA, 16}),
      encode_jpeg({17, 9, JpegColour::Rgb}),
      encode_jpeg({17, 9, JpegColour::Grey, true}),
      encode_gif({9, 7, 1, 1, 9, 7, true, true, true}),
      testing::deflate_zlib(std::string(1000, 'a') + "bcd"),
  };
  // A fixed seed makes every run apply the same damage, so a failure can be repeated.
  std::mt19937 random(20261215);
  for (const std::string& seed : seeds) {
    for (int round = 0; round < 400; ++round) {
      std::string bytes = seed;
      // Each round applies 1 to 4 edits to a fresh copy of the seed. The loop stops early once a
      // cut has emptied the copy.
      const int edits = 1 + static_cast<int>(random() % 4);
      for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const std::size_t at = random() % bytes.size();
        // The edits are: flip one bit, overwrite one byte, erase 1 to 8 bytes (std::string::erase
        // clamps at the end), or truncate at the chosen position.
        switch (random() % 4) {
          case 0: bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8))); break;
          case 1: bytes[at] = static_cast<char>(random()); break;
          case 2: bytes.erase(at, 1 + random() % 8); break;
          default: bytes.resize(at); break;
        }
      }
      imgfmt::fuzz_one(bytes);
    }
  }
  // Random tails of 0 to 63 bytes are placed behind each fixed start, so random bytes reach every
  // decoder rather than only the sniffing step.
  for (int round = 0; round < 200; ++round) {
    std::string bytes(random() % 64, '\0');
    for (char& ch : bytes) ch = static_cast<char>(random());
    for (const char* prefix : {"\x89PNG\r\n\x1A\n", "\xFF\xD8\xFF", "GIF89a", "\x78\x9C"}) {
      imgfmt::fuzz_one(prefix + bytes);
    }
  }
}

}  // namespace
}  // namespace quenlar
