#pragma once
// The server's figures at a check point of the stress run (resident memory,
// threads, open descriptors) and whether they stayed flat against those
// taken after the warm-up.

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/process_figures.hpp"

namespace quenlar::stress {

// Resident memory may exceed the warm-up's by this much, or by
// kResidentSlackShare of it when that is more, before it counts as a leak.
// Readings at one size move by up to about 5 MiB: the first long burst
// leaves the heap a few MiB larger than the short warm-up did, and it stays
// there, flat, however many bursts follow. A leak of a state, a stream
// buffer or a row store per frame grows it by tens to hundreds of MiB
// within a minute; a slower one shows in a longer run (scripts/stress).
inline constexpr std::uint64_t kResidentSlackKib = 12 << 10;
inline constexpr double kResidentSlackShare = 0.25;

struct ServerFigures {
  std::uint64_t resident_kib = 0;
  std::uint64_t threads = 0;
  std::vector<std::string> descriptors;  // as open_descriptors gives them

  std::string text() const {
    return "VmRSS " + std::to_string(resident_kib) + " KiB, " + std::to_string(threads) + " threads, " +
           std::to_string(descriptors.size()) + " descriptors";
  }
};

// None when the process is gone.
inline std::optional<ServerFigures> read_server_figures(pid_t pid) {
  const auto resident = e2e::resident_kib(pid);
  const auto threads = e2e::thread_count(pid);
  if (!resident || !threads) return std::nullopt;
  return ServerFigures{*resident, *threads, e2e::open_descriptors(pid)};
}

inline std::uint64_t resident_limit_kib(const ServerFigures& baseline) {
  const auto share = static_cast<std::uint64_t>(static_cast<double>(baseline.resident_kib) * kResidentSlackShare);
  return baseline.resident_kib + std::max(kResidentSlackKib, share);
}

// Empty when the figures are flat against the baseline: memory within the
// slack above, the same number of threads, the same descriptors (numbers
// and kinds). Otherwise what grew.
inline std::string compare_with_baseline(const ServerFigures& now, const ServerFigures& baseline) {
  std::string growth;
  if (now.resident_kib > resident_limit_kib(baseline)) {
    growth += "resident memory " + std::to_string(now.resident_kib) + " KiB is above " +
              std::to_string(resident_limit_kib(baseline)) + " KiB (warm-up " +
              std::to_string(baseline.resident_kib) + " KiB)\n";
  }
  if (now.threads != baseline.threads) {
    growth += std::to_string(now.threads) + " threads, after the warm-up " + std::to_string(baseline.threads) + "\n";
  }
  if (now.descriptors != baseline.descriptors) {
    growth += "descriptors now:";
    for (const std::string& fd : now.descriptors) growth += " [" + fd + "]";
    growth += "\nafter the warm-up:";
    for (const std::string& fd : baseline.descriptors) growth += " [" + fd + "]";
    growth += "\n";
  }
  return growth;
}

}  // namespace quenlar::stress
