#pragma once
// Handing back to the system the memory the allocator keeps free, and when.
// The allocator keeps what is freed for later use, so the storage of the
// states a slow client finally acknowledged would stay resident for the rest
// of the session.

#include <cstdint>
#include <optional>

#include "src/server/clock.hpp"

namespace quenlar {

// An acknowledgement that lets go of at least this much state storage makes
// a return due: a client heard again after a silence lets go of the frame
// budget's worth (24 MiB) at once, an idle session of almost nothing.
inline constexpr std::uint64_t kReturnMemoryAfterBytes = 16 << 20;
// Least time between two returns. A return walks the free memory (10 to
// 40 ms at 400 x 120 and 1024 x 512 here), and a client that keeps up at
// 1024 x 512 lets go of one or two 14.7 MB grids with every acknowledgement.
inline constexpr Micros kReturnMemorySpacing = millis(2000);

// Returns the free pages of every heap to the system (where the C library
// can). Costs a walk over the free memory: call it as ReturnSchedule says.
void return_freed_memory();

class ReturnSchedule {
 public:
  // One receipt let go of `released` bytes of state storage.
  void note_release(std::uint64_t released) {
    if (released >= kReturnMemoryAfterBytes) pending_ = true;
  }
  // Whether to return the freed memory now; a yes counts as done. A return
  // that the spacing holds back stays due.
  bool due(Instant now) {
    if (!pending_ || (last_ && now - *last_ < kReturnMemorySpacing)) return false;
    pending_ = false;
    last_ = now;
    return true;
  }

 private:
  bool pending_ = false;
  std::optional<Instant> last_;
};

}  // namespace quenlar
