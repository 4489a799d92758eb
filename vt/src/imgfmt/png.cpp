#include "vt/src/imgfmt/png.hpp"

#include <png.h>

#include <cstdint>
#include <cstring>

#include "vt/src/imgfmt/memory_budget.hpp"

namespace quenlar {
namespace {

// Larger sides are refused while the header is read, before any allocation
// that depends on them.
constexpr std::uint32_t kPngMaxSide = 4096;
// What libpng itself may allocate for one image: row buffers, the inflate
// window and ancillary chunks; far above what a 4096-pixel row needs.
constexpr std::uint64_t kPngMemoryLimit = 64ull * 1024 * 1024;

struct PngInput {
  std::string_view bytes;
  std::size_t offset = 0;
};

struct PngReader {
  PngInput input;
  imgfmt::MemoryBudget budget{kPngMemoryLimit};
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytep row = nullptr;
  ImageSize size;

  PngReader() = default;
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
  ~PngReader() {
    if (png == nullptr) return;
    if (row != nullptr) png_free(png, row);
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

[[noreturn]] void on_error(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
void on_warning(png_structp /*png*/, png_const_charp /*message*/) {}

png_voidp on_malloc(png_structp png, png_alloc_size_t size) {
  return static_cast<imgfmt::MemoryBudget*>(png_get_mem_ptr(png))->allocate(size);
}
void on_free(png_structp png, png_voidp block) {
  static_cast<imgfmt::MemoryBudget*>(png_get_mem_ptr(png))->release(block);
}

void on_read(png_structp png, png_bytep out, std::size_t length) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  if (length > input->bytes.size() - input->offset) png_error(png, "truncated");
  std::memcpy(out, input->bytes.data() + input->offset, length);
  input->offset += length;
}

void read_header(PngReader& reader) {
  png_set_user_limits(reader.png, kPngMaxSide, kPngMaxSide);
  png_set_read_fn(reader.png, &reader.input, on_read);
  png_read_info(reader.png, reader.info);
  reader.size = {static_cast<std::int32_t>(png_get_image_width(reader.png, reader.info)),
                 static_cast<std::int32_t>(png_get_image_height(reader.png, reader.info))};
}

void read_header_and_rows(PngReader& reader) {
  read_header(reader);
  png_set_expand(reader.png);
  png_set_strip_16(reader.png);
  const int passes = png_set_interlace_handling(reader.png);
  png_read_update_info(reader.png, reader.info);
  reader.row = static_cast<png_bytep>(png_malloc(reader.png, png_get_rowbytes(reader.png, reader.info)));
  const auto height = png_get_image_height(reader.png, reader.info);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(reader.png, reader.row, nullptr);
  }
}

// The only frame that libpng's errors jump back to. It holds nothing but the
// two pointers it was given, so the jump skips no destructor and clobbers
// nothing that is read afterwards.
bool run_guarded(PngReader& reader, void (*step)(PngReader&)) {
  if (setjmp(png_jmpbuf(reader.png))) return false;
  step(reader);
  return true;
}

std::optional<ImageSize> run_png(std::string_view bytes, void (*step)(PngReader&)) {
  PngReader reader;
  reader.input.bytes = bytes;
  reader.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning,
                                        &reader.budget, on_malloc, on_free);
  if (reader.png == nullptr) return std::nullopt;
  reader.info = png_create_info_struct(reader.png);
  if (reader.info == nullptr) return std::nullopt;
  if (!run_guarded(reader, step)) return std::nullopt;
  return reader.size;
}

}  // namespace

std::optional<ImageSize> png_read_size(std::string_view bytes) { return run_png(bytes, read_header); }

std::optional<ImageSize> png_decode(std::string_view bytes) { return run_png(bytes, read_header_and_rows); }

}  // namespace quenlar
