#pragma once
// Test support, between heap_peak.cpp and the platform's allocator hooks
// (posix_heap_hooks.cpp, windows_heap_hooks.cpp): the hooks keep the bytes
// in use and report them on every allocation.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quenlar::testing::heap_hooks {

// Puts the hooks in place; false where this build cannot measure the heap.
bool install();

// The heap bytes in use now.
std::int64_t in_use();

// Called by the hooks on every allocation with the bytes then in use; safe
// before main and from any thread.
void saw(std::int64_t in_use);

// The count of hooks in front of the C allocator: the usable size of each
// block handed out, less that of each block given back, as `usable_size`
// (the C runtime's) reads it.
template <std::size_t (*usable_size)(void*)>
struct BlockCount {
  static inline constinit std::atomic<std::int64_t> bytes{0};

  static std::int64_t size_of(void* block) { return static_cast<std::int64_t>(usable_size(block)); }

  static void* handed_out(void* block) {
    if (block != nullptr) {
      const std::int64_t size = size_of(block);
      saw(bytes.fetch_add(size, std::memory_order_relaxed) + size);
    }
    return block;
  }

  static void given_back(void* block) {
    if (block != nullptr) bytes.fetch_sub(size_of(block), std::memory_order_relaxed);
  }

  // realloc through `reallocate`. The old block's size is read before the
  // allocator may release it; a failure leaves the old block held.
  template <class Reallocate>
  static void* reallocated(void* block, std::size_t size, Reallocate reallocate) {
    const std::int64_t old_size = block == nullptr ? 0 : size_of(block);
    void* moved = reallocate(block, size);
    if (moved == nullptr && size != 0) return nullptr;
    bytes.fetch_sub(old_size, std::memory_order_relaxed);
    return handed_out(moved);
  }
};

}  // namespace quenlar::testing::heap_hooks
