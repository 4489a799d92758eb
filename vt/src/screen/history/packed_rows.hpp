#pragma once
// Records of packed rows, oldest first, in blocks of bytes: appending copies
// a record to the end of the newest block, and dropping the oldest records
// frees a block once none of its records is left. Rows leave a history in
// the order they came, so the blocks are a queue too.
//
// Blocks older than the newest kHotBytes of records are compressed (LZ4,
// which packs and unpacks at several hundred megabytes a second) when that
// saves memory: rows of digits or words repeat themselves, and such a block
// shrinks to a twentieth. The newest rows, which the diff's scrolls and a
// replay read, stay as they are. A record of a compressed block is read
// through a cache that holds one decompressed block, so reading the rows in
// order (a replay, a reflow, dropping the oldest) decompresses each block
// once.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

namespace quenlar {

class PackedRows {
 public:
  // Blocks start small, for a short history, and double up to this size.
  static constexpr std::size_t kFirstBlockBytes = 4096;
  static constexpr std::size_t kMaxBlockBytes = 64 * 1024;
  // Bytes of the newest records that are never compressed: more than the
  // 300 rows of a replay take at 400 columns.
  static constexpr std::size_t kHotBytes = 256 * 1024;

  // Bytes of the newest records never compressed: kHotBytes; 0 compresses
  // every block as soon as it is full.
  void set_hot_bytes(std::size_t bytes) { hot_bytes_ = bytes; }
  std::size_t hot_bytes() const { return hot_bytes_; }

  std::size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  void push_back(std::span<const std::uint8_t> record);
  // Record i. The bytes stay valid until the next call on this object (a
  // compressed block's are in the cache).
  std::span<const std::uint8_t> operator[](std::size_t i) const;
  void pop_front();
  void clear();
  // Compresses the blocks that have become older than the newest kHotBytes.
  void compress_cold();
  // Calls edit on every record, oldest first, with its bytes writable (a
  // compressed block is decompressed and compressed again around it).
  void edit_records(const std::function<void(std::span<std::uint8_t>)>& edit);
  // Heap bytes held: the blocks, the cache and the index of the records.
  std::size_t storage_bytes() const;
  // Blocks held compressed.
  std::size_t compressed_blocks() const;

 private:
  struct Block {
    std::vector<std::uint8_t> bytes;       // the records; its capacity is fixed when the block is made
    std::vector<std::uint8_t> compressed;  // the records compressed, when bytes has given them up
    std::size_t raw_size = 0;              // of the records, compressed or not
    std::size_t records = 0;
    bool settled = false;  // compressed, or found not worth compressing
  };
  struct Slot {
    std::uint64_t block = 0;  // counted from the first block ever made
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
  };
  static constexpr std::uint64_t kNoBlock = ~std::uint64_t{0};

  Block& block_at(std::uint64_t number) { return blocks_[static_cast<std::size_t>(number - first_block_)]; }
  const Block& block_at(std::uint64_t number) const {
    return blocks_[static_cast<std::size_t>(number - first_block_)];
  }
  // The records of block `number`, decompressed into the cache if need be.
  const std::uint8_t* records_of(std::uint64_t number) const;

  std::deque<Block> blocks_;
  std::deque<Slot> slots_;
  std::uint64_t first_block_ = 0;
  std::size_t next_block_bytes_ = kFirstBlockBytes;
  std::size_t hot_bytes_ = kHotBytes;
  // The last compressed block read, decompressed.
  mutable std::uint64_t cached_block_ = kNoBlock;
  mutable std::vector<std::uint8_t> cache_;
};

}  // namespace quenlar
