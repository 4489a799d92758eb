#include "vivo-core/src/compression.hpp"

#include <zlib.h>

#include <algorithm>
#include <span>

#include "base/src/check.hpp"

namespace quenlar {
namespace {

// While the output is small it grows by a page; beyond that it doubles.
constexpr std::size_t kInflateGrowthStep = 4096;

Bytef* next_in_of(std::string_view input) {
  // zlib never writes through next_in; its type only predates const.
  return reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
}

uInt avail_of(std::size_t size) {
  // Instructions are far below 4 GiB; this is our own bug otherwise.
  check(size <= UINT32_MAX, "zlib chunk too large");
  return static_cast<uInt>(size);
}

}  // namespace

struct Compressor::Stream {
  z_stream z{};
};

Compressor::Compressor() : stream_(std::make_unique<Stream>()) {
  check(deflateInit(&stream_->z, kDeflateLevel) == Z_OK, "deflateInit");
}

Compressor::~Compressor() {
  if (stream_) deflateEnd(&stream_->z);
}

Compressor::Compressor(Compressor&&) noexcept = default;
Compressor& Compressor::operator=(Compressor&& other) noexcept {
  if (this != &other) {
    if (stream_) deflateEnd(&stream_->z);
    stream_ = std::move(other.stream_);
  }
  return *this;
}

void Compressor::compress(std::string_view input, std::string& out) {
  compress(std::span<const std::string_view>(&input, 1), out);
}

void Compressor::compress(std::span<const std::string_view> pieces, std::string& out) {
  check(stream_ != nullptr, "compressor used after move");
  z_stream& z = stream_->z;
  std::size_t total = 0;
  for (const std::string_view piece : pieces) total += piece.size();
  const std::size_t bound = deflateBound(&z, static_cast<uLong>(total));
  // With the bound's room one call would do; a large input starts with less
  // and grows, so what its stream does not need is never written.
  std::size_t room = std::min(bound, std::max({out.capacity(), total / 4, kCompressStartRoom}));
  std::size_t length = 0;
  std::size_t next = 0;  // the next piece to hand in
  out.clear();
  z.avail_in = 0;
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    while (z.avail_in == 0 && next < pieces.size()) {
      z.next_in = next_in_of(pieces[next]);
      z.avail_in = avail_of(pieces[next].size());
      ++next;
    }
    // Once every piece is in, the stream is finished; before, deflate takes
    // in what it was given and waits for more.
    const int flush = next == pieces.size() ? Z_FINISH : Z_NO_FLUSH;
    if (length == room) room = length + std::max(length, kCompressStartRoom);
    // The room asked for is the room used: a library may hand op more than
    // that (some double the capacity), and deflate must never fill past what
    // the next pass counts from.
    out.resize_and_overwrite(room, [&](char* data, std::size_t) {
      z.next_out = reinterpret_cast<Bytef*>(data + length);
      z.avail_out = avail_of(room - length);
      result = deflate(&z, flush);
      length = room - z.avail_out;
      return length;
    });
    // Z_BUF_ERROR only says that a call could make no progress; the next
    // one has more room or more input.
    check(result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR, "deflate");
  }
  check(deflateReset(&z) == Z_OK, "deflateReset");
}

struct Decompressor::Stream {
  z_stream z{};
};

Decompressor::Decompressor() : stream_(std::make_unique<Stream>()) {
  check(inflateInit(&stream_->z) == Z_OK, "inflateInit");
}

Decompressor::~Decompressor() {
  if (stream_) inflateEnd(&stream_->z);
}

Decompressor::Decompressor(Decompressor&&) noexcept = default;
Decompressor& Decompressor::operator=(Decompressor&& other) noexcept {
  if (this != &other) {
    if (stream_) inflateEnd(&stream_->z);
    stream_ = std::move(other.stream_);
  }
  return *this;
}

bool Decompressor::inflate(std::string_view input, std::string& out) {
  check(stream_ != nullptr, "decompressor used after move");
  z_stream& z = stream_->z;
  check(inflateReset(&z) == Z_OK, "inflateReset");
  out.clear();
  std::size_t length = 0;
  std::size_t capacity = out.capacity();
  z.next_in = next_in_of(input);
  z.avail_in = avail_of(input.size());
  bool ok = true;
  while (true) {
    if (length == capacity) {
      const std::size_t growth = length <= kInflateGrowthStep ? kInflateGrowthStep : length;
      // One byte past the limit tells a stream that is too long from one that fits.
      capacity = std::min(length + growth, kMaxInflatedBytes + 1);
    }
    out.resize(capacity);
    const bool input_remained = z.avail_in > 0;
    const uInt in_before = z.avail_in;
    z.next_out = reinterpret_cast<Bytef*>(out.data() + length);
    z.avail_out = avail_of(capacity - length);
    const int result = ::inflate(&z, input_remained ? Z_NO_FLUSH : Z_FINISH);
    const std::size_t produced = capacity - length - z.avail_out;
    const std::size_t consumed = in_before - z.avail_in;
    length += produced;
    if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR ||
        result == Z_STREAM_ERROR || length > kMaxInflatedBytes) {
      ok = false;
      break;
    }
    const bool ended = result == Z_STREAM_END;
    if ((!input_remained || ended) && produced == 0) break;
    // zlib always moves with input and room left; this only guards against a stall.
    if (produced == 0 && consumed == 0 && length < capacity) break;
  }
  out.resize(ok ? length : 0);
  return ok;
}

std::string compress_once(std::string_view input) {
  Compressor compressor;
  std::string out;
  compressor.compress(input, out);
  return out;
}

std::optional<std::string> inflate_once(std::string_view input) {
  Decompressor decompressor;
  std::string out;
  if (!decompressor.inflate(input, out)) return std::nullopt;
  return out;
}

}  // namespace quenlar
