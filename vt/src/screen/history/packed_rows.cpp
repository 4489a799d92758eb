#include "vt/src/screen/history/packed_rows.hpp"

#include <lz4.h>

#include <algorithm>

#include "base/src/check.hpp"

namespace quenlar {

namespace {

// A compressed block is kept only when it is at most this part of the
// records (7/8): text that does not repeat itself stays as it is, and is
// never tried again.
constexpr std::size_t kWorthNumerator = 7;
constexpr std::size_t kWorthDenominator = 8;

// The records compressed, or empty when that does not save enough.
std::vector<std::uint8_t> compressed_records(const std::vector<std::uint8_t>& raw) {
  const int bound = LZ4_compressBound(static_cast<int>(raw.size()));
  std::vector<std::uint8_t> out(static_cast<std::size_t>(bound));
  const int n = LZ4_compress_default(reinterpret_cast<const char*>(raw.data()), reinterpret_cast<char*>(out.data()),
                                     static_cast<int>(raw.size()), bound);
  if (n <= 0 || static_cast<std::size_t>(n) * kWorthDenominator > raw.size() * kWorthNumerator) return {};
  return std::vector<std::uint8_t>(out.begin(), out.begin() + n);
}

void decompress_into(const std::vector<std::uint8_t>& compressed, std::size_t raw_size,
                     std::vector<std::uint8_t>& out) {
  out.resize(raw_size);
  const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(compressed.data()),
                                    reinterpret_cast<char*>(out.data()), static_cast<int>(compressed.size()),
                                    static_cast<int>(raw_size));
  check(n == static_cast<int>(raw_size), "a compressed history block does not decompress");
}

}  // namespace

void PackedRows::push_back(std::span<const std::uint8_t> record) {
  if (blocks_.empty() || blocks_.back().bytes.capacity() - blocks_.back().bytes.size() < record.size()) {
    Block block;
    block.bytes.reserve(std::max(next_block_bytes_, record.size()));
    next_block_bytes_ = std::min(2 * next_block_bytes_, kMaxBlockBytes);
    blocks_.push_back(std::move(block));
  }
  Block& block = blocks_.back();
  const std::uint64_t number = first_block_ + blocks_.size() - 1;
  slots_.push_back(Slot{number, static_cast<std::uint32_t>(block.bytes.size()), static_cast<std::uint32_t>(record.size())});
  block.bytes.insert(block.bytes.end(), record.begin(), record.end());
  block.raw_size = block.bytes.size();
  ++block.records;
}

const std::uint8_t* PackedRows::records_of(std::uint64_t number) const {
  const Block& block = block_at(number);
  if (block.compressed.empty()) return block.bytes.data();
  if (cached_block_ != number) {
    decompress_into(block.compressed, block.raw_size, cache_);
    cached_block_ = number;
  }
  return cache_.data();
}

std::span<const std::uint8_t> PackedRows::operator[](std::size_t i) const {
  const Slot& s = slots_[i];
  return {records_of(s.block) + s.offset, s.size};
}

void PackedRows::pop_front() {
  const std::uint64_t number = slots_.front().block;
  Block& block = block_at(number);
  slots_.pop_front();
  // Records leave in order, so a block whose records are all gone is the
  // first one.
  if (--block.records == 0) {
    blocks_.pop_front();
    ++first_block_;
    if (cached_block_ == number) {
      cached_block_ = kNoBlock;
      cache_ = std::vector<std::uint8_t>();
    }
  }
}

void PackedRows::clear() {
  first_block_ += blocks_.size();
  blocks_.clear();
  slots_.clear();
  next_block_bytes_ = kFirstBlockBytes;
  cached_block_ = kNoBlock;
  cache_ = std::vector<std::uint8_t>();
}

void PackedRows::compress_cold() {
  // The newest block is still being filled; the blocks before it up to the
  // hot bytes stay as they are too.
  if (blocks_.empty()) return;
  std::size_t newer = 0;
  std::size_t b = blocks_.size() - 1;
  while (b > 0 && newer < hot_bytes_) newer += blocks_[--b].raw_size;
  // Blocks before b are cold; the ones not settled yet are the newest of them.
  std::size_t first = b;
  while (first > 0 && !blocks_[first - 1].settled) --first;
  for (std::size_t i = first; i < b; ++i) {
    Block& block = blocks_[i];
    block.settled = true;
    std::vector<std::uint8_t> compressed = compressed_records(block.bytes);
    if (compressed.empty()) continue;
    block.compressed = std::move(compressed);
    block.bytes = std::vector<std::uint8_t>();
  }
}

void PackedRows::edit_records(const std::function<void(std::span<std::uint8_t>)>& edit) {
  std::vector<std::uint8_t> raw;
  std::size_t i = 0;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    Block& block = blocks_[b];
    const std::uint64_t number = first_block_ + b;
    const bool compressed = !block.compressed.empty();
    if (compressed) decompress_into(block.compressed, block.raw_size, raw);
    std::uint8_t* bytes = compressed ? raw.data() : block.bytes.data();
    for (; i < slots_.size() && slots_[i].block == number; ++i) edit({bytes + slots_[i].offset, slots_[i].size});
    if (compressed) {
      std::vector<std::uint8_t> again = compressed_records(raw);
      if (again.empty()) {
        block.bytes = raw;  // no longer worth it: the block stays as it is
        block.compressed = std::vector<std::uint8_t>();
      } else {
        block.compressed = std::move(again);
      }
    }
  }
  cached_block_ = kNoBlock;
  cache_ = std::vector<std::uint8_t>();
}

std::size_t PackedRows::storage_bytes() const {
  std::size_t bytes = slots_.size() * sizeof(Slot) + blocks_.size() * sizeof(Block) + cache_.capacity();
  for (const Block& b : blocks_) bytes += b.bytes.capacity() + b.compressed.capacity();
  return bytes;
}

std::size_t PackedRows::compressed_blocks() const {
  return static_cast<std::size_t>(
      std::count_if(blocks_.begin(), blocks_.end(), [](const Block& b) { return !b.compressed.empty(); }));
}

}  // namespace quenlar
