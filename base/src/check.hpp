#pragma once
// The one routine for a failed internal check: our own bug, never outside input.
// It writes the message on standard error and ends the process with status 101,
// or, in a build for fuzzing (QUENLAR_FUZZING), aborts so the fuzzer sees it.

#include <source_location>
#include <string_view>

namespace quenlar {

inline constexpr int kFailedCheckStatus = 101;

[[noreturn]] void failed_internal_check(
    std::string_view what, std::source_location where = std::source_location::current());

// Checks an invariant of our own code; outside input must never reach a failing check.
inline void check(bool condition, std::string_view what,
                  std::source_location where = std::source_location::current()) {
  if (!condition) [[unlikely]] {
    failed_internal_check(what, where);
  }
}

// A check for hot paths: it runs in the debug build and the fuzzing build,
// where random input reaches it, and costs nothing in the release build.
inline void debug_check([[maybe_unused]] bool condition, [[maybe_unused]] std::string_view what,
                        [[maybe_unused]] std::source_location where = std::source_location::current()) {
#if !defined(NDEBUG) || defined(QUENLAR_FUZZING)
  check(condition, what, where);
#endif
}

}  // namespace quenlar
