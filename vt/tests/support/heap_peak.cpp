#include "vt/tests/support/heap_peak.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quenlar::testing {
namespace {

// The peak of the heap in use while recording, in bytes.
class PeakRecorder {
 public:
  void start(std::int64_t in_use) {
    peak_.store(in_use, std::memory_order_relaxed);
    recording_.store(true, std::memory_order_relaxed);
  }
  void stop() { recording_.store(false, std::memory_order_relaxed); }
  void saw(std::int64_t in_use) {
    if (!recording_.load(std::memory_order_relaxed)) return;
    std::int64_t seen = peak_.load(std::memory_order_relaxed);
    while (in_use > seen && !peak_.compare_exchange_weak(seen, in_use, std::memory_order_relaxed)) {
    }
  }
  std::int64_t peak() const { return peak_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> recording_{false};
  std::atomic<std::int64_t> peak_{0};
};

// Constant-initialised, so allocations made before main are seen safely.
constinit PeakRecorder recorder;

}  // namespace
}  // namespace quenlar::testing

#if defined(__SANITIZE_ADDRESS__)

// The sanitizer runtime owns malloc; its allocator interface gives the bytes
// in use and calls a hook on every allocation.
extern "C" {
std::size_t __sanitizer_get_current_allocated_bytes();
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
}

namespace quenlar::testing {
namespace {

std::int64_t heap_in_use() { return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes()); }

void on_malloc(const volatile void*, std::size_t) { recorder.saw(heap_in_use()); }
void on_free(const volatile void*) {}

bool install_hooks() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
  return installed;
}

}  // namespace
}  // namespace quenlar::testing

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

namespace quenlar::testing {
namespace {

constinit std::atomic<std::int64_t> bytes_in_use{0};

std::int64_t usable_size(void* block) { return static_cast<std::int64_t>(::malloc_usable_size(block)); }

void* counted(void* block) {
  if (block != nullptr) {
    const std::int64_t size = usable_size(block);
    recorder.saw(bytes_in_use.fetch_add(size, std::memory_order_relaxed) + size);
  }
  return block;
}

void forget(void* block) {
  if (block != nullptr) bytes_in_use.fetch_sub(usable_size(block), std::memory_order_relaxed);
}

void* aligned(std::size_t alignment, std::size_t size) { return counted(__libc_memalign(alignment, size)); }

std::int64_t heap_in_use() { return bytes_in_use.load(std::memory_order_relaxed); }

bool install_hooks() { return true; }

}  // namespace
}  // namespace quenlar::testing

extern "C" {
void* malloc(std::size_t size) noexcept { return quenlar::testing::counted(__libc_malloc(size)); }
void* calloc(std::size_t count, std::size_t size) noexcept {
  return quenlar::testing::counted(__libc_calloc(count, size));
}
void* realloc(void* block, std::size_t size) noexcept {
  // The old block's size is read before the allocator may release it.
  const std::int64_t old_size = block == nullptr ? 0 : quenlar::testing::usable_size(block);
  void* moved = __libc_realloc(block, size);
  if (moved == nullptr && size != 0) return nullptr;  // the old block is still held
  quenlar::testing::bytes_in_use.fetch_sub(old_size, std::memory_order_relaxed);
  return quenlar::testing::counted(moved);
}
void free(void* block) noexcept {
  quenlar::testing::forget(block);
  __libc_free(block);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept { return quenlar::testing::aligned(alignment, size); }
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return quenlar::testing::aligned(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = quenlar::testing::aligned(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}
void* valloc(std::size_t size) noexcept {
  return quenlar::testing::aligned(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), size);
}
void* pvalloc(std::size_t size) noexcept {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return quenlar::testing::aligned(page, (size + page - 1) / page * page);
}
}

#endif

namespace quenlar::testing {

std::uint64_t heap_peak_during(const std::function<void()>& work) {
  const bool measured = install_hooks();
  const std::int64_t before = heap_in_use();
  recorder.start(before);
  work();
  recorder.stop();
  if (!measured) ADD_FAILURE() << "the heap cannot be measured in this build";
  return static_cast<std::uint64_t>(std::max<std::int64_t>(recorder.peak() - before, 0));
}

}  // namespace quenlar::testing
