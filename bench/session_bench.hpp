#pragma once
// What the session benchmarks share: the release binary they run and the
// server process's figures from /proc.

#include <limits.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "tests/e2e/e2e_support.hpp"

namespace quenlar::bench {

// Points QUENLAR_BINARY at the binary of this build (../src/quenlar next to
// the benchmark), unless it is set already.
inline void use_sibling_binary() {
  if (std::getenv("QUENLAR_BINARY") != nullptr) return;
  char self[PATH_MAX] = {};
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) return;
  std::string path(self, static_cast<std::size_t>(length));
  path.resize(path.rfind('/'));      // build/<preset>/bench
  path.resize(path.rfind('/') + 1);  // build/<preset>/
  ::setenv("QUENLAR_BINARY", (path + "src/quenlar").c_str(), 1);
}

inline double ticks_to_ms(std::uint64_t ticks) {
  return static_cast<double>(ticks) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The most resident memory the process has held so far, in KiB (VmHWM of
// /proc/<pid>/status); none when unreadable.
inline std::optional<std::uint64_t> peak_resident_kib(pid_t pid) {
  std::istringstream lines(e2e::proc_file(pid, "status"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6));
  }
  return std::nullopt;
}

}  // namespace quenlar::bench
