/*
 * Measures how far the heap grows while a piece of work runs. The platform hooks report the bytes
 * in use on each allocation through heap_hooks::saw, which feeds one process-wide PeakRecorder.
 * heap_peak_during installs the hooks, arms the recorder with the current figure, runs the work,
 * disarms it, and returns the highest figure seen less the starting one.
 */
#include "vt/tests/support/heap_peak.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "vt/tests/support/heap_hooks.hpp"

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
    // A failed exchange reloads seen, so the loop ends once the stored peak is at least in_use,
    // even when threads race to raise it.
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

void heap_hooks::saw(std::int64_t in_use) { recorder.saw(in_use); }

std::uint64_t heap_peak_during(const std::function<void()>& work) {
  const bool measured = heap_hooks::install();
  const std::int64_t before = heap_hooks::in_use();
  recorder.start(before);
  work();
  recorder.stop();
  if (!measured) ADD_FAILURE() << "the heap cannot be measured in this build";
  // Clamped at zero; e.g. 1000 bytes before and a peak of 5000 gives 4000.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(recorder.peak() - before, 0));
}

}  // namespace quenlar::testing
