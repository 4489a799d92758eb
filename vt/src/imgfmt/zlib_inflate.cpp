#include "vt/src/imgfmt/zlib_inflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace quenlar {
namespace {

// zlib counts in 32-bit units; input is fed in pieces no larger than this.
constexpr std::size_t kMaxZlibStep = UINT_MAX;

struct InflateStream {
  z_stream stream{};
  bool open = false;
  InflateStream() { open = inflateInit(&stream) == Z_OK; }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
  ~InflateStream() {
    if (open) inflateEnd(&stream);
  }
};

}  // namespace

std::optional<std::string> inflate_zlib(std::string_view compressed) {
  InflateStream z;
  if (!z.open) return std::nullopt;
  // One byte past the limit is room to notice output that passes it.
  constexpr std::uint64_t kCeiling = kInflateLimit + 1;
  const std::uint64_t start = std::clamp<std::uint64_t>(std::uint64_t{compressed.size()} * 2, 1, kInflateLimit);
  std::string out(static_cast<std::size_t>(start), '\0');
  std::size_t produced = 0;
  std::size_t consumed = 0;
  for (;;) {
    if (produced == out.size()) {
      if (out.size() >= kCeiling) return std::nullopt;
      out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{out.size()} * 2, kCeiling)));
    }
    const std::size_t in_step = std::min(compressed.size() - consumed, kMaxZlibStep);
    const std::size_t out_step = std::min(out.size() - produced, kMaxZlibStep);
    z.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + consumed));
    z.stream.avail_in = static_cast<uInt>(in_step);
    z.stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    z.stream.avail_out = static_cast<uInt>(out_step);
    const int status = inflate(&z.stream, Z_NO_FLUSH);
    consumed += in_step - z.stream.avail_in;
    produced += out_step - z.stream.avail_out;
    if (status == Z_STREAM_END) break;
    // Z_BUF_ERROR with output room left means the input ran out: truncated.
    if (status != Z_OK && !(status == Z_BUF_ERROR && produced == out.size())) return std::nullopt;
  }
  if (produced > kInflateLimit) return std::nullopt;
  out.resize(produced);
  return out;
}

}  // namespace quenlar
