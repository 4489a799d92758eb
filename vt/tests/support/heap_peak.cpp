#include "vt/tests/support/heap_peak.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>

// The sanitizer runtime's allocator interface; weak, so a build without a
// sanitizer links and reports the measurement as unavailable.
extern "C" {
__attribute__((weak)) std::size_t __sanitizer_get_current_allocated_bytes();
__attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, std::size_t), void (*free_hook)(const volatile void*));
}

namespace quenlar::testing {
namespace {

std::atomic<bool> recording{false};
std::atomic<std::size_t> peak{0};

void on_malloc(const volatile void*, std::size_t) {
  if (!recording.load(std::memory_order_relaxed)) return;
  const std::size_t now = __sanitizer_get_current_allocated_bytes();
  std::size_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

void on_free(const volatile void*) {}

}  // namespace

std::optional<std::uint64_t> heap_peak_during(const std::function<void()>& work) {
  // The work runs either way: the callers check what it did as well.
  if (__sanitizer_get_current_allocated_bytes == nullptr || __sanitizer_install_malloc_and_free_hooks == nullptr) {
    work();
    return std::nullopt;
  }
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
  if (!installed) {
    work();
    return std::nullopt;
  }
  const std::size_t before = __sanitizer_get_current_allocated_bytes();
  peak.store(before);
  recording.store(true);
  work();
  recording.store(false);
  return std::max(peak.load(), before) - before;
}

}  // namespace quenlar::testing
