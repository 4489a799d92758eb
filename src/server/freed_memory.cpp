#include "src/server/freed_memory.hpp"

#include <cmath>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quenlar {

void return_freed_memory() {
#if defined(__GLIBC__)
  (void)::malloc_trim(0);
#endif
}

void ReturnSchedule::note_release(std::uint64_t released, Instant now) {
  if (released == 0) return;
  if (last_release_ && now > *last_release_) {
    const double half_lives = static_cast<double>(now - *last_release_) / static_cast<double>(kReleaseHalfLife);
    recent_ *= std::exp2(-half_lives);
  }
  last_release_ = now;
  recent_ += static_cast<double>(released);
  if (recent_ >= static_cast<double>(kBurstReleaseBytes)) burst_ = true;
  if (recent_ >= static_cast<double>(kReturnMemoryAfterBytes)) pending_ = true;
}

void ReturnSchedule::note_drained() {
  if (burst_) pending_ = true;
}

bool ReturnSchedule::due(Instant now) {
  if (!pending_ || (last_return_ && now - *last_return_ < kReturnMemorySpacing)) return false;
  pending_ = false;
  burst_ = false;
  recent_ = 0;
  last_return_ = now;
  return true;
}

}  // namespace quenlar
