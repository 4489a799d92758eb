#pragma once
// Test support: the most heap memory a piece of work holds at once. Every
// heap allocation counts, whether it comes from operator new or from a C
// library's malloc (libpng, libjpeg, zlib). The sanitizer build reads the
// sanitizer allocator; the plain builds count in this test binary's own
// entry points to the C allocator, so the figure exists on every build
// (the platform's hooks: posix_heap_hooks.cpp, windows_heap_hooks.cpp).

#include <cstdint>
#include <functional>

namespace quenlar::testing {

// Runs `work` and returns the peak heap bytes in use during it above what
// was in use before it.
std::uint64_t heap_peak_during(const std::function<void()>& work);

}  // namespace quenlar::testing
