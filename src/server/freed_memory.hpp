#pragma once
// Handing back to the system the memory the allocator keeps free, and when.
// The allocator keeps what is freed for later use, so the storage of the
// states a client acknowledged, and of the rows a burst of output passed
// through, would stay resident for the rest of the session.

#include <cstdint>
#include <optional>

#include "src/server/clock.hpp"

namespace quenlar {

// What acknowledgements let go of is added up, older releases counting less
// and less: half as much after this long. A burst of output lets go of
// megabytes a second (a grid of 0.4 MB per state at 400 x 120, 4.2 MB at
// 1024 x 512); typing and its echo at 80 x 24, of a few kilobytes a key.
inline constexpr Micros kReleaseHalfLife = millis(1000);
// Recent releases that make a return due while the burst goes on: less than
// the frame budget's worth (6 MiB) that a client heard again after a silence
// lets go of at once, and what one that keeps up with a flood at 400 x 120
// lets go of in about a second.
inline constexpr std::uint64_t kReturnMemoryAfterBytes = 4 << 20;
// Recent releases that make a burst: when the unacknowledged states drain to
// none during one or soon after it, and something was let go since the last
// return, a return is due. So the tail of a burst, and the history rows that
// its last frames packed, go back too, even when a return ran while the
// burst went on. Typing would need a thousand keys within a second or two
// to reach it.
inline constexpr std::uint64_t kBurstReleaseBytes = 2 << 20;
// Least time between two returns. A return walks the free memory (10 to
// 40 ms at 400 x 120 and 1024 x 512 here), so it is kept off every ordinary
// pass.
inline constexpr Micros kReturnMemorySpacing = millis(2000);

// Blocks of at least this size are mapped on their own, so each goes back to
// the system the moment it is freed. Left alone, the C library raises this
// threshold to the largest block freed so far (up to 32 MiB): after the first
// whole-screen update at a wide window, the buffers of every later one (up to
// tens of MB at 1024 x 512) would come from the heap and stay resident there
// once freed, so the peak would swing with where they happen to land. This
// is the library's own starting value, kept for good.
inline constexpr int kOwnMappingBytes = 128 << 10;

// Fixes the threshold above for the rest of the process. Call once, before
// the session allocates anything large.
void map_large_blocks_alone();

// Returns the free pages of every heap to the system (where the C library
// can). Costs a walk over the free memory: call it as ReturnSchedule says.
void return_freed_memory();

class ReturnSchedule {
 public:
  // A receipt let go of `released` bytes of state storage.
  void note_release(std::uint64_t released, Instant now);
  // The unacknowledged states drained to none.
  void note_drained(Instant now);
  // The window changed size. The old grid and the history rows rewrapped
  // away are let go of when the states that share them go, which receipts
  // count only for what each state added, so the next drain returns.
  void note_resize() { resized_ = true; }
  // Whether to return the freed memory now; a yes counts as done. A return
  // that the spacing holds back stays due.
  bool due(Instant now);

 private:
  // The released bytes, each weighed by its age at the last release.
  double recent_at(Instant now) const;

  double recent_ = 0;
  std::optional<Instant> last_release_;
  std::uint64_t since_return_ = 0;  // released since the last return
  bool resized_ = false;            // since the last return
  bool pending_ = false;            // a return is due
  std::optional<Instant> last_return_;
};

}  // namespace quenlar
