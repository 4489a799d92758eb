#include "vt/src/imgfmt/jpeg.hpp"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <csetjmp>
#include <vector>

#include <jpeglib.h>

namespace quenlar {
namespace {

// Larger sides are refused after the headers, before the decoder allocates
// anything that depends on them.
constexpr std::uint32_t kJpegMaxSide = 4096;
// What the library may allocate for one image. A progressive file keeps all
// its coefficients (2 bytes per sample), so this admits a 4096 x 4096 4:2:0
// image and refuses a hostile file that would need far more.
constexpr long kJpegMemoryLimit = 64l * 1024 * 1024;
// Encoders write about ten scans; a hostile progressive file can chain
// thousands, each of which walks the whole coefficient buffer.
constexpr int kJpegMaxScans = 256;

struct JpegReader {
  std::string_view input;
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  bool created = false;
  std::vector<JSAMPLE> row;
  ImageSize size;

  JpegReader() = default;
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;
  ~JpegReader() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

JpegReader& reader_of(j_common_ptr cinfo) { return *static_cast<JpegReader*>(cinfo->client_data); }

[[noreturn]] void on_error_exit(j_common_ptr cinfo) { std::longjmp(reader_of(cinfo).jump, 1); }

// Level -1 is a warning about damaged data; trace levels are passed over.
void on_emit_message(j_common_ptr cinfo, int level) {
  if (level < 0) std::longjmp(reader_of(cinfo).jump, 1);
}

void on_output_message(j_common_ptr /*cinfo*/) {}

void on_progress(j_common_ptr cinfo) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (decompress->input_scan_number > kJpegMaxScans) std::longjmp(reader_of(cinfo).jump, 1);
}

bool read_header(JpegReader& reader) {
  // Destroying a half-made decompressor is safe, so this is set first.
  reader.created = true;
  jpeg_create_decompress(&reader.cinfo);
  reader.cinfo.progress = &reader.progress;
  reader.cinfo.mem->max_memory_to_use = kJpegMemoryLimit;
  jpeg_mem_src(&reader.cinfo, reinterpret_cast<const unsigned char*>(reader.input.data()),
               static_cast<unsigned long>(reader.input.size()));
  jpeg_read_header(&reader.cinfo, TRUE);
  reader.size = {static_cast<std::int32_t>(reader.cinfo.image_width),
                 static_cast<std::int32_t>(reader.cinfo.image_height)};
  return true;
}

// Reads the header and decodes every scanline into one reused row. False for
// an image refused before decoding.
bool read_header_and_rows(JpegReader& reader) {
  read_header(reader);
  jpeg_decompress_struct& cinfo = reader.cinfo;
  if (cinfo.image_width < 1 || cinfo.image_width > kJpegMaxSide || cinfo.image_height < 1 ||
      cinfo.image_height > kJpegMaxSide) {
    return false;
  }
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: cinfo.out_color_space = JCS_GRAYSCALE; break;
    case JCS_YCbCr:
    case JCS_RGB: cinfo.out_color_space = JCS_RGB; break;
    default: return false;
  }
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 1 && cinfo.output_components != 3) return false;
  reader.row.resize(static_cast<std::size_t>(cinfo.output_width) *
                    static_cast<std::size_t>(cinfo.output_components));
  JSAMPROW rows[1] = {reader.row.data()};
  while (cinfo.output_scanline < cinfo.output_height) {
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) return false;
  }
  return true;
}

// The only frame that the library's errors jump back to. It holds nothing but
// the two pointers it was given, so the jump skips no destructor and clobbers
// nothing that is read afterwards.
bool run_guarded(JpegReader& reader, bool (*step)(JpegReader&)) {
  if (setjmp(reader.jump)) return false;
  return step(reader);
}

std::optional<ImageSize> run_jpeg(std::string_view bytes, bool (*step)(JpegReader&)) {
  JpegReader reader;
  reader.input = bytes;
  reader.cinfo.err = jpeg_std_error(&reader.errors);
  reader.cinfo.client_data = &reader;  // kept by jpeg_create_decompress
  reader.errors.error_exit = on_error_exit;
  reader.errors.emit_message = on_emit_message;
  reader.errors.output_message = on_output_message;
  reader.progress.progress_monitor = on_progress;
  if (!run_guarded(reader, step)) return std::nullopt;
  return reader.size;
}

}  // namespace

std::optional<ImageSize> jpeg_read_size(std::string_view bytes) { return run_jpeg(bytes, read_header); }

std::optional<ImageSize> jpeg_decode(std::string_view bytes) {
  return run_jpeg(bytes, read_header_and_rows);
}

}  // namespace quenlar
