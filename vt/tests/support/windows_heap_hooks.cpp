// The allocator hooks of heap_peak on Windows. The test binary is linked
// with --wrap for malloc, calloc, realloc and free (vt/CMakeLists.txt), so
// every call of them in the static program, operator new's and the image
// libraries' too, comes here first; the C runtime's _msize gives the size of
// each block.

#include <malloc.h>

#include <cstddef>
#include <cstdint>

#include "vt/tests/support/heap_hooks.hpp"

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void __real_free(void* block);
}

namespace quenlar::testing::heap_hooks {

using Count = BlockCount<::_msize>;

std::int64_t in_use() { return Count::bytes.load(std::memory_order_relaxed); }

bool install() { return true; }

}  // namespace quenlar::testing::heap_hooks

using Count = quenlar::testing::heap_hooks::Count;

extern "C" {
void* __wrap_malloc(std::size_t size) { return Count::handed_out(__real_malloc(size)); }
void* __wrap_calloc(std::size_t count, std::size_t size) { return Count::handed_out(__real_calloc(count, size)); }
void* __wrap_realloc(void* block, std::size_t size) { return Count::reallocated(block, size, __real_realloc); }
void __wrap_free(void* block) {
  Count::given_back(block);
  __real_free(block);
}
}
