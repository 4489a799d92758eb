#include "base/src/check.hpp"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace quenlar {

void failed_internal_check(std::string_view what, std::source_location where) {
  std::fprintf(stderr, "quenlar: internal check failed: %.*s (%s:%u)\n",
               static_cast<int>(what.size()), what.data(), where.file_name(),
               static_cast<unsigned>(where.line()));
  std::fflush(stderr);
#ifdef QUENLAR_FUZZING
  // A fuzzer takes only a crash for a finding: abort, so it saves the input.
  std::abort();
#else
  // Threads may still be running; end at once without running destructors.
  _exit(kFailedCheckStatus);
#endif
}

}  // namespace quenlar
