#pragma once
// zlib codecs (RFC 1950 streams) for instructions: one complete stream per
// instruction, so every instruction inflates on its own.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quenlar {

inline constexpr int kDeflateLevel = 6;
// A stream's first buffer, when its bound is larger: a quarter of its input,
// as screen updates shrink to a fifth or less, but at least this much.
inline constexpr std::size_t kCompressStartRoom = 4096;
// A peer's stream may inflate to no more than this; beyond it the instruction
// is dropped as corrupt, so a small datagram cannot make us allocate without bound.
inline constexpr std::size_t kMaxInflatedBytes = std::size_t{64} << 20;

// A reusable compressor: its tables are allocated once, and it is reset to its
// initial state after every stream.
class Compressor {
 public:
  Compressor();
  ~Compressor();
  Compressor(Compressor&&) noexcept;
  Compressor& operator=(Compressor&&) noexcept;

  // Replaces out's contents with one complete stream of input (header, deflate
  // data, Adler-32 trailer), reusing out's capacity.
  void compress(std::string_view input, std::string& out);
  // The same for the pieces one after another, as if joined: deflate's output
  // does not depend on how its input is handed in, so the bytes are those of
  // compress(joined), without the joined copy. out grows with the stream, not
  // to deflateBound's room up front, so a large input that compresses well
  // never has a buffer of its own size.
  void compress(std::span<const std::string_view> pieces, std::string& out);

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

// A reusable decompressor that expects the RFC 1950 header.
class Decompressor {
 public:
  Decompressor();
  ~Decompressor();
  Decompressor(Decompressor&&) noexcept;
  Decompressor& operator=(Decompressor&&) noexcept;

  // Replaces out's contents with the inflated input. False on corrupt data, a
  // stream that asks for a preset dictionary, or more than kMaxInflatedBytes. A
  // stream that stops early gives what was inflated so far; bytes after the end
  // of the stream are ignored.
  bool inflate(std::string_view input, std::string& out);

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

// One-off forms with the same results, for a caller without reusable codecs.
std::string compress_once(std::string_view input);
std::optional<std::string> inflate_once(std::string_view input);

}  // namespace quenlar
