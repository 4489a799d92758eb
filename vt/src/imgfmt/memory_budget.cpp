#include "vt/src/imgfmt/memory_budget.hpp"

#include <cstdlib>
#include <cstring>

namespace quenlar::imgfmt {
namespace {

// The header keeps the block's size and keeps the payload aligned for any type.
constexpr std::size_t kHeader = alignof(std::max_align_t);
static_assert(kHeader >= sizeof(std::uint64_t));

}  // namespace

void* MemoryBudget::allocate(std::uint64_t size) {
  if (size > limit_ - in_use_) return nullptr;
  void* raw = std::malloc(static_cast<std::size_t>(size) + kHeader);
  if (raw == nullptr) return nullptr;
  std::memcpy(raw, &size, sizeof size);
  in_use_ += size;
  return static_cast<unsigned char*>(raw) + kHeader;
}

void MemoryBudget::release(void* block) {
  if (block == nullptr) return;
  unsigned char* raw = static_cast<unsigned char*>(block) - kHeader;
  std::uint64_t size = 0;
  std::memcpy(&size, raw, sizeof size);
  in_use_ -= size;
  std::free(raw);
}

}  // namespace quenlar::imgfmt
