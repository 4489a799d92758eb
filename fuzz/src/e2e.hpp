#pragma once
// The end-to-end differential entry: shell output goes through the host
// Terminal in chunks, every chunk ends in a snapshot, and each snapshot's
// server message is read and applied to client Screens that must then show
// what the host shows. A divergence goes through check(), so it ends the
// process as a fuzzer expects of a crash.

#include <cstddef>
#include <string_view>

namespace quenlar::fuzz {

// Bytes at the front of the input that choose how the session runs.
inline constexpr std::size_t kE2eHeaderBytes = 6;

// The header, byte by byte:
//   0  columns, 1 + b % 80
//   1  rows, 1 + b % 24
//   2  bits 0-1 scrollback (default; 4 rows replayed; not live; none),
//      bits 2-3 how many states the lagging client lets pass (2, 3, 4 or 7),
//      bits 4-7 the chance per chunk, in 64ths, that the client comes back
//      and is sent a scrollback replay
//   3  longest chunk; 0 feeds the whole output as one chunk
//   4  bits 0-3 the chance per chunk, in 64ths, of a resize; bits 4-7 and
//   5  the seed of the cuts, resizes and returns
// The rest is shell output. A steady client applies every state; a lagging
// one applies only every few, each time from the state it applied last.
void fuzz_one_e2e(std::string_view bytes);

}  // namespace quenlar::fuzz
