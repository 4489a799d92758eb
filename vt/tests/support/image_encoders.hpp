#pragma once
// Test fixtures: small images encoded in memory with the same libraries the
// decoders use, and byte-level damage to apply to them.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "vt/src/imgfmt/image_size.hpp"

namespace quenlar {
// Readable sizes in failure messages.
inline void PrintTo(const ImageSize& size, std::ostream* out) { *out << size.width << "x" << size.height; }
}  // namespace quenlar

namespace quenlar::testing {

struct PngSpec {
  std::uint32_t width = 4;
  std::uint32_t height = 4;
  int color_type = 2;  // PNG_COLOR_TYPE_RGB
  int bit_depth = 8;
  bool interlaced = false;
  bool transparency = false;  // a tRNS chunk (palette and grey images)
  int text_chunks = 0;        // compressed text chunks of text_bytes each, before the image data
  std::size_t text_bytes = 0;
};
std::string encode_png(const PngSpec& spec);

enum class JpegColour { Grey, Rgb, Cmyk };
struct JpegSpec {
  std::uint32_t width = 8;
  std::uint32_t height = 8;
  JpegColour colour = JpegColour::Rgb;
  bool progressive = false;
  bool full_chroma = false;  // 4:4:4 sampling instead of 4:2:0
  int refinement_steps = 0;  // >0: a progressive script with this many successive-approximation steps
};
std::string encode_jpeg(const JpegSpec& spec);

struct GifSpec {
  int screen_width = 4;
  int screen_height = 4;
  int frame_left = 0;
  int frame_top = 0;
  int frame_width = 4;
  int frame_height = 4;
  bool global_colours = true;
  bool with_frame = true;
  bool interlaced = false;
};
std::string encode_gif(const GifSpec& spec);

// zlib stream of the bytes.
std::string deflate_zlib(const std::string& bytes);

// Offsets of the chunks of a PNG: the start of each chunk's length field.
struct PngChunk {
  std::size_t offset;
  std::string type;
  std::uint32_t length;
};
std::vector<PngChunk> png_chunks(const std::string& png);

}  // namespace quenlar::testing
