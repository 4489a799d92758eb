#include "vt/src/imgfmt/gif.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace quenlar {
namespace {

constexpr std::int32_t kGifMaxSide = 4096;  // larger logical screens are refused
// The memory a decode of the first frame into RGBA may take: the canvas of the
// logical screen (4 bytes a pixel) and the frame's own index raster (1 byte a
// pixel). It is checked before any pixel is read, so a tiny file that declares
// a huge frame costs nothing.
constexpr std::uint64_t kGifMemoryLimit = 50'000'000;

struct GifInput {
  std::string_view bytes;
  std::size_t offset = 0;
};

int on_read(GifFileType* gif, GifByteType* out, int length) {
  auto* input = static_cast<GifInput*>(gif->UserData);
  if (length <= 0) return 0;
  const std::size_t count = std::min(static_cast<std::size_t>(length), input->bytes.size() - input->offset);
  std::memcpy(out, input->bytes.data() + input->offset, count);
  input->offset += count;
  return static_cast<int>(count);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// Skips records up to the first image descriptor; false at the end of the
// file or on an error.
bool skip_to_first_frame(GifFileType* gif) {
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE: return true;
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
        while (block != nullptr) {
          if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
        }
        break;
      }
      default: return false;  // the end, or a record no file may hold
    }
  }
}

}  // namespace

std::optional<ImageSize> gif_decode(std::string_view bytes) {
  GifInput input{bytes};
  int error = 0;
  const GifHandle gif(DGifOpen(&input, on_read, &error));
  if (gif == nullptr) return std::nullopt;
  const std::int32_t width = gif->SWidth;
  const std::int32_t height = gif->SHeight;
  if (width < 1 || width > kGifMaxSide || height < 1 || height > kGifMaxSide) return std::nullopt;
  if (!skip_to_first_frame(gif.get())) return std::nullopt;
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::nullopt;
  if (gif->SColorMap == nullptr && gif->Image.ColorMap == nullptr) return std::nullopt;

  const auto frame_width = static_cast<std::uint64_t>(gif->Image.Width);
  const auto frame_height = static_cast<std::uint64_t>(gif->Image.Height);
  const std::uint64_t need = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4 +
                             frame_width * frame_height;
  if (need > kGifMemoryLimit) return std::nullopt;
  if (frame_width > 0 && frame_height > 0) {
    std::vector<GifPixelType> line(frame_width);
    for (std::uint64_t y = 0; y < frame_height; ++y) {
      if (DGifGetLine(gif.get(), line.data(), static_cast<int>(frame_width)) == GIF_ERROR) return std::nullopt;
    }
  }
  return ImageSize{width, height};
}

}  // namespace quenlar
