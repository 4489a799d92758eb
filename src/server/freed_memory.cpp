/*
 * Wraps the glibc allocator controls; on other C libraries both calls do nothing. ReturnSchedule
 * weighs released bytes with a one-second half-life. It marks a return pending on a large recent
 * total, on a drain after a burst, or after a resize. due() then lets a pending return through at
 * most once per spacing.
 */
#include "src/server/freed_memory.hpp"

#include <cmath>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quenlar {

void map_large_blocks_alone() {
#if defined(__GLIBC__)
  (void)::mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
#endif
}

void return_freed_memory() {
#if defined(__GLIBC__)
  (void)::malloc_trim(0);
#endif
}

double ReturnSchedule::recent_at(Instant now) const {
  if (!last_release_ || now <= *last_release_) return recent_;
  const double half_lives = static_cast<double>(now - *last_release_) / static_cast<double>(kReleaseHalfLife);
  // For example, 4 MiB released 2000 ms ago now weighs 1 MiB.
  return recent_ * std::exp2(-half_lives);
}

void ReturnSchedule::note_release(std::uint64_t released, Instant now) {
  if (released == 0) return;
  recent_ = recent_at(now) + static_cast<double>(released);
  last_release_ = now;
  since_return_ += released;
  if (recent_ >= static_cast<double>(kReturnMemoryAfterBytes)) pending_ = true;
}

void ReturnSchedule::note_drained(Instant now) {
  // The since_return_ > 0 test means a drain with nothing released since the last return does not
  // trigger a return.
  if (resized_ || (since_return_ > 0 && recent_at(now) >= static_cast<double>(kBurstReleaseBytes))) {
    pending_ = true;
  }
}

bool ReturnSchedule::due(Instant now) {
  // A return held back by the spacing leaves pending_ set for a later pass.
  if (!pending_ || (last_return_ && now - *last_return_ < kReturnMemorySpacing)) return false;
  pending_ = false;
  resized_ = false;
  since_return_ = 0;
  last_return_ = now;
  return true;
}

}  // namespace quenlar
