#pragma once
// A byte budget for a C decoder's own allocations: each block carries its size
// in a small header, so freeing returns exactly what was taken and the total
// in use can never pass the limit.

#include <cstddef>
#include <cstdint>

namespace quenlar::imgfmt {

class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t limit) : limit_(limit) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // A block of the size, or null when it would pass the limit or malloc fails.
  void* allocate(std::uint64_t size);
  // Frees a block from allocate; null is ignored.
  void release(void* block);

  std::uint64_t in_use() const { return in_use_; }

 private:
  std::uint64_t limit_;
  std::uint64_t in_use_ = 0;
};

}  // namespace quenlar::imgfmt
