#include "vt/src/imgfmt/zlib_inflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <span>

namespace quenlar {
namespace {

// zlib counts in 32-bit units; input is fed in pieces no larger than this.
constexpr std::size_t kMaxZlibStep = UINT_MAX;
// One byte past the limit is room to notice output that passes it.
constexpr std::uint64_t kCeiling = kInflateLimit + 1;
// The scratch buffer that inflated_size writes into over and over.
constexpr std::size_t kCountingBuffer = 64 * 1024;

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

// Runs one stream to its end. `room(produced)` gives the place for the next
// output (empty when no room may be added); the total produced comes back,
// or none for damage, truncation or output beyond the ceiling.
template <typename Room>
std::optional<std::uint64_t> run_inflate(std::string_view compressed, Room room) {
  InflateStream z;
  if (!z.open) return std::nullopt;
  std::uint64_t produced = 0;
  std::size_t consumed = 0;
  for (;;) {
    const std::span<char> out = room(produced);
    if (out.empty()) return std::nullopt;
    const std::size_t in_step = std::min(compressed.size() - consumed, kMaxZlibStep);
    const std::size_t out_step = std::min(out.size(), kMaxZlibStep);
    z.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + consumed));
    z.stream.avail_in = static_cast<uInt>(in_step);
    z.stream.next_out = reinterpret_cast<Bytef*>(out.data());
    z.stream.avail_out = static_cast<uInt>(out_step);
    const int status = inflate(&z.stream, Z_NO_FLUSH);
    consumed += in_step - z.stream.avail_in;
    const std::size_t written = out_step - z.stream.avail_out;
    produced += written;
    if (status == Z_STREAM_END) break;
    // Z_BUF_ERROR with output room left means the input ran out: truncated.
    if (status != Z_OK && !(status == Z_BUF_ERROR && written == out_step)) return std::nullopt;
  }
  if (produced > kInflateLimit) return std::nullopt;
  return produced;
}

}  // namespace

std::optional<std::string> inflate_zlib(std::string_view compressed) {
  const std::uint64_t start = std::clamp<std::uint64_t>(std::uint64_t{compressed.size()} * 2, 1, kInflateLimit);
  std::string out(static_cast<std::size_t>(start), '\0');
  const auto produced = run_inflate(compressed, [&](std::uint64_t at) -> std::span<char> {
    if (at == out.size()) {
      if (out.size() >= kCeiling) return {};
      out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{out.size()} * 2, kCeiling)));
    }
    return std::span<char>(out).subspan(static_cast<std::size_t>(at));
  });
  if (!produced) return std::nullopt;
  out.resize(static_cast<std::size_t>(*produced));
  return out;
}

std::optional<std::uint64_t> inflated_size(std::string_view compressed) {
  std::array<char, kCountingBuffer> scratch;
  return run_inflate(compressed, [&](std::uint64_t at) -> std::span<char> {
    if (at >= kCeiling) return {};
    return std::span<char>(scratch).first(static_cast<std::size_t>(std::min<std::uint64_t>(kCountingBuffer, kCeiling - at)));
  });
}

}  // namespace quenlar
