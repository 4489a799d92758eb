#pragma once
// Whether a pacing frame may add one more state for the client to catch up
// on. Frames wait while 64 sent states are unacknowledged, and while the
// unacknowledged states hold more cell storage than a budget: at a wide
// window each state can hold a whole grid of its own (4.2 MB at 1024 x 512),
// so a count of states alone lets a deaf client's queue grow with the
// window's area. Shell output is still fed meanwhile, so the screen is
// current when the client catches up.

#include <cstdint>

#include "vivo-core/src/transport/transport.hpp"

namespace quenlar {

// With this many sent states unacknowledged a slow client is not sent more.
inline constexpr std::uint64_t kMaxUnacknowledged = 64;
// Past this much cell storage added by the unacknowledged states no pacing
// frame is made: 16 new grids at 400 x 120, one or two at 1024 x 512, and
// never reached before the state count up to 200 x 60 (63 whole grids of
// 8-byte cells there are 6.05 MB), so ordinary windows see the same frames as
// before. It is most of what a client that stops answering costs at
// 400 x 120.
inline constexpr std::uint64_t kUnacknowledgedBytesBudget = 6 << 20;

// The sent states the client has not acknowledged: how many, and the cell
// storage they added.
struct Backlog {
  std::uint64_t states = 0;
  std::uint64_t bytes = 0;

  bool room_for_frame() const { return states < kMaxUnacknowledged && bytes <= kUnacknowledgedBytesBudget; }
};

template <TransportState S>
Backlog backlog_of(const Transport<S>& transport) {
  return Backlog{transport.unacknowledged_count(), transport.unacknowledged_bytes()};
}

}  // namespace quenlar
