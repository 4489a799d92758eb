// The allocator hooks of heap_peak on Linux: the sanitizer build reads the
// sanitizer allocator; the plain build puts this binary's own entry points in
// front of the C library's allocator.

#include <cstddef>
#include <cstdint>

#include "vt/tests/support/heap_hooks.hpp"

#if defined(__SANITIZE_ADDRESS__)

// The sanitizer runtime owns malloc; its allocator interface gives the bytes
// in use and calls a hook on every allocation.
extern "C" {
std::size_t __sanitizer_get_current_allocated_bytes();
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
}

namespace quenlar::testing::heap_hooks {
namespace {

void on_malloc(const volatile void*, std::size_t) { saw(in_use()); }
void on_free(const volatile void*) {}

}  // namespace

std::int64_t in_use() { return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes()); }

bool install() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
  return installed;
}

}  // namespace quenlar::testing::heap_hooks

#else

#include <malloc.h>
#include <unistd.h>

#include <cerrno>

// Without a sanitizer this binary puts its own entry points in front of the
// C library's allocator (which operator new calls too) and counts the
// usable size of every block handed out and given back.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace quenlar::testing::heap_hooks {

using Count = BlockCount<::malloc_usable_size>;

std::int64_t in_use() { return Count::bytes.load(std::memory_order_relaxed); }

bool install() { return true; }

}  // namespace quenlar::testing::heap_hooks

namespace {

using Count = quenlar::testing::heap_hooks::Count;

void* aligned(std::size_t alignment, std::size_t size) { return Count::handed_out(__libc_memalign(alignment, size)); }

}  // namespace

extern "C" {
void* malloc(std::size_t size) noexcept { return Count::handed_out(__libc_malloc(size)); }
void* calloc(std::size_t count, std::size_t size) noexcept { return Count::handed_out(__libc_calloc(count, size)); }
void* realloc(void* block, std::size_t size) noexcept { return Count::reallocated(block, size, __libc_realloc); }
void free(void* block) noexcept {
  Count::given_back(block);
  __libc_free(block);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept { return aligned(alignment, size); }
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return aligned(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = aligned(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}
void* valloc(std::size_t size) noexcept { return aligned(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), size); }
void* pvalloc(std::size_t size) noexcept {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return aligned(page, (size + page - 1) / page * page);
}
}

#endif
