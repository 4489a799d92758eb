#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "vt/tests/support/heap_peak.hpp"

namespace quenlar {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// The memory checks of the image tests trust this figure: a measurement that
// missed allocations would let them pass while checking nothing.
TEST(HeapPeak, SeesWhatTheWorkHoldsAtItsPeak) {
  // Allocations through pointers the optimiser cannot see through.
  void* (*volatile c_malloc)(std::size_t) = std::malloc;
  void (*volatile c_free)(void*) = std::free;
  std::unique_ptr<char[]> held_before(new char[kMiB]);
  std::vector<char> grown;
  const struct {
    const char* name;
    std::function<void()> work;
    std::uint64_t at_least, below;
  } cases[] = {
      {"nothing", [] {}, 0, 1},
      {"operator new, released", [&] { grown.assign(kMiB, 'x'); std::vector<char>().swap(grown); }, kMiB, 2 * kMiB},
      {"malloc, released", [&] { c_free(c_malloc(2 * kMiB)); }, 2 * kMiB, 3 * kMiB},
      {"a block from before, released", [&] { held_before.reset(); }, 0, 1},
  };
  for (const auto& c : cases) {
    const std::uint64_t peak = testing::heap_peak_during(c.work);
    EXPECT_GE(peak, c.at_least) << c.name;
    EXPECT_LT(peak, c.below) << c.name;
  }
}

}  // namespace
}  // namespace quenlar
