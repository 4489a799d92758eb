/*
 * Builds small PNG, JPEG and GIF images in memory through libpng, libjpeg and giflib, filling
 * pixels from a fixed arithmetic pattern. Each encoder writes through a callback or memory
 * destination into a std::string that it returns. A zlib compressor and a PNG chunk walker serve
 * tests that alter encoded bytes.
 */
#include "vt/tests/support/image_encoders.hpp"

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <csetjmp>
#include <stdexcept>

#include <jpeglib.h>

namespace quenlar::testing {
namespace {

// Byte from position and channel, wrapped to 0..255; e.g. x=1, y=2, c=0 gives 37 + 22 = 59.
std::uint8_t pattern(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  return static_cast<std::uint8_t>((x * 37 + y * 11 + c * 101) & 0xFF);
}

// libpng write callback: appends each block to the string registered with png_set_write_fn.
void png_append(png_structp png, png_bytep data, std::size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

}  // namespace

std::string encode_png(const PngSpec& spec) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The user limits guard reading only; writing a 4097-pixel side is allowed.
  png_set_write_fn(png, &out, png_append, nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (spec.color_type == PNG_COLOR_TYPE_PALETTE) {
    // Every index a row can hold has an entry.
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
      palette[i] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i / 2)};
    }
    png_set_PLTE(png, info, palette, 1 << spec.bit_depth);
    if (spec.transparency) {
      // Index 0 is fully transparent and index 1 half transparent; later indices stay opaque.
      png_byte alpha[2] = {0, 128};
      png_set_tRNS(png, info, alpha, 2, nullptr);
    }
  } else if (spec.transparency) {
    // Grey and RGB images take one colour key instead of per-index alpha, here a value-initialised
    // colour.
    png_color_16 colour{};
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  // Every text chunk points at this one string of text_bytes 'a' characters.
  const std::string text(spec.text_bytes, 'a');
  std::vector<png_text> texts(static_cast<std::size_t>(spec.text_chunks));
  for (png_text& t : texts) {
    t.compression = PNG_TEXT_COMPRESSION_zTXt;
    t.key = const_cast<char*>("Comment");
    t.text = const_cast<char*>(text.c_str());
    t.text_length = text.size();
  }
  if (!texts.empty()) png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
  png_write_info(png, info);
  // Gives 7 for Adam7 and 1 otherwise; libpng takes the full set of rows once per pass.
  const int passes = png_set_interlace_handling(png);
  std::vector<png_byte> row(png_get_rowbytes(png, info));
  for (int pass = 0; pass < passes; ++pass) {
    for (std::uint32_t y = 0; y < spec.height; ++y) {
      // Filled by byte index, not pixel, so the pattern covers channels and sub-byte pixels alike.
      for (std::size_t i = 0; i < row.size(); ++i) row[i] = pattern(static_cast<std::uint32_t>(i), y, 0);
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string encode_jpeg(const JpegSpec& spec) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = spec.width;
  cinfo.image_height = spec.height;
  // Set before jpeg_set_defaults, which picks its settings from in_color_space.
  switch (spec.colour) {
    case JpegColour::Grey: cinfo.input_components = 1; cinfo.in_color_space = JCS_GRAYSCALE; break;
    case JpegColour::Rgb: cinfo.input_components = 3; cinfo.in_color_space = JCS_RGB; break;
    case JpegColour::Cmyk: cinfo.input_components = 4; cinfo.in_color_space = JCS_CMYK; break;
  }
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  if (spec.full_chroma && spec.colour == JpegColour::Rgb) {
    // Sampling factor 1 on all three components gives 4:4:4.
    for (int c = 0; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  }
  std::vector<jpeg_scan_info> script;
  if (spec.refinement_steps > 0) {
    // Grey only: a DC scan, then each AC coefficient alone, first at the
    // coarsest bit and then refined one bit at a time.
    const int al = spec.refinement_steps;
    // Fields: component count, component index, spectral start and end, then the high and low
    // approximation bits; this is the DC scan.
    script.push_back({1, {0}, 0, 0, 0, 0});
    for (int k = 1; k < 64; ++k) {
      script.push_back({1, {0}, k, k, 0, al});
      // With al = 2, each coefficient gets a first scan at bit 2, then refinements 2→1 and 1→0, so
      // 1 + 63 * 3 = 190 scans in all.
      for (int bit = al; bit > 0; --bit) script.push_back({1, {0}, k, k, bit, bit - 1});
    }
    cinfo.scan_info = script.data();
    cinfo.num_scans = static_cast<int>(script.size());
  } else if (spec.progressive) {
    jpeg_simple_progression(&cinfo);
  }
  jpeg_start_compress(&cinfo, TRUE);
  // One row of interleaved samples; jpeg_write_scanlines advances next_scanline, which ends the
  // loop.
  std::vector<JSAMPLE> row(static_cast<std::size_t>(spec.width) * static_cast<std::size_t>(cinfo.input_components));
  while (cinfo.next_scanline < cinfo.image_height) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      row[i] = pattern(static_cast<std::uint32_t>(i), cinfo.next_scanline, 1);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // jpeg_mem_dest leaves the output in a buffer the caller must free, so it is copied out first.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

namespace {

// giflib write callback: appends to the string passed to EGifOpen and reports every byte as
// written.
int gif_append(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  return length;
}

}  // namespace

std::string encode_gif(const GifSpec& spec) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gif_append, &error);
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifSetGifVersion(gif, true);
  // Without global_colours the file has no colour table at all, since the frame passes none
  // either.
  EGifPutScreenDesc(gif, spec.screen_width, spec.screen_height, 2, 0, spec.global_colours ? map : nullptr);
  if (spec.with_frame) {
    EGifPutImageDesc(gif, spec.frame_left, spec.frame_top, spec.frame_width, spec.frame_height, spec.interlaced,
                     nullptr);
    std::vector<GifPixelType> line(static_cast<std::size_t>(spec.frame_width));
    for (int y = 0; y < spec.frame_height; ++y) {
      // Indices (x + y) & 3 run diagonally through the four map entries.
      for (int x = 0; x < spec.frame_width; ++x) line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>((x + y) & 3);
      EGifPutLine(gif, line.data(), spec.frame_width);
    }
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

std::string deflate_zlib(const std::string& bytes) {
  // compressBound is the largest possible output, so one compress2 call fits; size then holds the
  // real length.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
            static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION);
  out.resize(size);
  return out;
}

std::vector<PngChunk> png_chunks(const std::string& png) {
  std::vector<PngChunk> chunks;
  // Skips the 8-byte signature. Each chunk is a length, a type, the data and a CRC, so the next
  // one starts 12 + length further on; e.g. IHDR of length 13 at 8 puts the next chunk at 33.
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(png[i])); };
    const std::uint32_t length = b(at) << 24 | b(at + 1) << 16 | b(at + 2) << 8 | b(at + 3);
    chunks.push_back({at, png.substr(at + 4, 4), length});
    at += 12 + length;
  }
  return chunks;
}

}  // namespace quenlar::testing
