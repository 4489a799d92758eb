/*
 * Turns instructions into numbered fragments and back. FragmentSplitter compresses each
 * instruction into stream_ and gives it an id, reusing the last id when the stream equals the
 * previous one. It then hands out views of the stream's pieces. FragmentReassembly keeps the
 * fragment slots of the newest id only. Once the count of distinct fragments matches the total
 * that the final fragment declares, it joins, inflates and decodes them. Each side shrinks any
 * buffer grown past kRetainedBufferCapacity after use.
 */
#include "vivo-core/src/fragments.hpp"

#include <algorithm>

#include "base/src/check.hpp"

namespace quenlar {
namespace {

constexpr std::uint16_t kFinalBit = 0x8000;
constexpr std::uint16_t kFragmentNumMask = 0x7FFF;

std::uint64_t read_be64(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// Swapping with an empty string frees the capacity; clear would keep a large allocation alive.
void release_if_large(std::string& buffer) {
  if (buffer.capacity() > kRetainedBufferCapacity) {
    std::string().swap(buffer);
  } else {
    buffer.clear();
  }
}

}  // namespace

std::optional<std::uint64_t> fragment_id_of(std::string_view payload) {
  if (payload.size() < kFragmentHeaderBytes) return std::nullopt;
  return read_be64(payload);
}

void FragmentView::append_wire_form(std::string& out) const {
  for (int shift = 56; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((id >> shift) & 0xFF));
  }
  // Example: fragment 2, final, gives word 0x8002, written as bytes 0x80 0x02 after the 8 id
  // bytes.
  const auto word =
      static_cast<std::uint16_t>((final ? kFinalBit : 0) | (fragment_num & kFragmentNumMask));
  out.push_back(static_cast<char>(word >> 8));
  out.push_back(static_cast<char>(word & 0xFF));
  out.append(contents);
}

std::vector<Fragment> split_into_fragments(std::uint64_t id, std::size_t fragment_size,
                                           std::string_view bytes) {
  check(fragment_size > 0, "fragment size 0");
  std::vector<Fragment> fragments;
  // Ceiling division: 2401 bytes in 1200-byte pieces reserve 3; empty input still reserves 1 for
  // its single empty fragment.
  fragments.reserve(bytes.empty() ? 1 : (bytes.size() + fragment_size - 1) / fragment_size);
  for_each_fragment_of(id, fragment_size, bytes, [&](const FragmentView& fragment) {
    fragments.push_back(
        Fragment{fragment.id, fragment.fragment_num, fragment.final, std::string(fragment.contents)});
  });
  return fragments;
}

void FragmentSplitter::ensure_compressor() {
  if (!compressor_) {
    compressor_.emplace();
    // The compressor's first stream starts from a fresh buffer.
    stream_ = std::string();
  }
}

std::string_view FragmentSplitter::compress_and_number(const Instruction& instruction) {
  const EncodedInstruction encoded = instruction.encode_parts();
  const std::string_view pieces[] = {encoded.head, encoded.diff, encoded.tail};
  if (compressor_) {
    compressor_->compress(pieces, stream_);
  } else {
    // Without a reusable compressor a temporary one is made for each call.
    Compressor().compress(pieces, stream_);
  }
  bool same = false;
  if (stream_.size() <= kRetainedBufferCapacity) {
    // A stream is never empty, so the first instruction never matches and moves the id from 0 to
    // 1. A small stream after a large one finds last_small_stream_ cleared, so it does not match
    // either.
    same = !last_digest_ && last_small_stream_ == stream_;
    last_small_stream_.assign(stream_);
    last_digest_.reset();
  } else {
    const StreamDigest digest = digest_of(stream_);
    same = last_digest_ == digest;
    last_digest_ = digest;
    last_small_stream_.clear();
  }
  if (!same) ++next_instruction_id_;
  return stream_;
}

void FragmentSplitter::release_large_stream() { release_if_large(stream_); }

void FragmentReassembly::ensure_decompressor() {
  if (!decompressor_) {
    decompressor_.emplace();
    inflate_buffer_ = std::string();
  }
}

std::optional<Instruction> FragmentReassembly::add(std::string_view payload) {
  const std::optional<std::uint64_t> id_of = fragment_id_of(payload);
  if (!id_of) return std::nullopt;
  const std::uint64_t id = *id_of;
  const auto word = static_cast<std::uint16_t>((static_cast<unsigned char>(payload[8]) << 8) |
                                               static_cast<unsigned char>(payload[9]));
  const bool final = (word & kFinalBit) != 0;
  const std::size_t fragment_num = word & kFragmentNumMask;

  // Fragments of an older instruction are dropped; a newer id discards every slot of the current
  // one.
  if (current_id_ && *current_id_ > id) return std::nullopt;  // an older instruction
  if (!current_id_ || *current_id_ < id) {
    current_id_ = id;
    slots_.clear();
    arrived_ = 0;
    total_.reset();
  }
  if (slots_.size() < fragment_num + 1) slots_.resize(fragment_num + 1);
  // A repeated fragment fills no slot and is not counted again. That is why a later copy of a
  // completed instruction completes it again.
  if (!slots_[fragment_num]) {
    slots_[fragment_num] = std::string(payload.substr(kFragmentHeaderBytes));
    ++arrived_;
  }
  if (final) total_ = fragment_num + 1;
  // Example: final fragment 2 arrives (total 3, arrived 1), then stray fragment 5 (arrived 2),
  // then fragment 0 (arrived 3). The counts now match with slots 1, 3 and 4 empty, which
  // complete() answers with none.
  if (!total_ || *total_ != arrived_) return std::nullopt;
  return complete();
}

std::optional<Instruction> FragmentReassembly::complete() {
  std::size_t length = 0;
  for (const auto& slot : slots_) {
    if (!slot) return std::nullopt;
    length += slot->size();
  }
  std::string joined;
  joined.reserve(length);
  for (const auto& slot : slots_) joined += *slot;

  std::optional<Instruction> instruction;
  if (decompressor_) {
    if (decompressor_->inflate(joined, inflate_buffer_)) {
      auto decoded = Instruction::decode(inflate_buffer_);
      if (decoded) instruction = std::move(*decoded);
    }
    // The buffer is released after each instruction whether or not it inflated.
    release_if_large(inflate_buffer_);
  } else if (const auto inflated = inflate_once(joined)) {
    auto decoded = Instruction::decode(*inflated);
    if (decoded) instruction = std::move(*decoded);
  }
  return instruction;
}

}  // namespace quenlar
