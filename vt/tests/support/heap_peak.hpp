#pragma once
// Test support: the most heap memory a piece of work holds at once, measured
// through the sanitizer allocator (the debug build's). Without a sanitizer
// the measurement is unavailable.

#include <cstdint>
#include <functional>
#include <optional>

namespace quenlar::testing {

// Runs `work`; the peak heap bytes in use during it above what was in use
// before it, when they can be measured.
std::optional<std::uint64_t> heap_peak_during(const std::function<void()>& work);

}  // namespace quenlar::testing
