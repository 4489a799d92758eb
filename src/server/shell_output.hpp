#pragma once
// Taking the shell's output in: a wake feeds the first chunk and whatever
// more is queued, up to 1 MiB, so a flood cannot keep the loop from its
// datagrams, time-outs and frames.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "src/server/frame_room.hpp"

namespace quenlar {

// Most shell output taken in per wake (the chunk that passes it is taken whole).
inline constexpr std::size_t kDrainLimitBytes = 1024 * 1024;

// Whether pending changes are sent as a frame before this chunk is fed: a
// chunk that opens a synchronized update (sets mode 2026 while it is off)
// must not hold them back.
bool frame_before_chunk(const Backlog& backlog, bool dirty, bool sync_output,
                        bool chunk_sets_sync_output);

// Feeds the first chunk, then every chunk next_chunk() yields without
// waiting while less than the limit has been fed. Returns the bytes fed.
template <class NextChunk, class TakeIn>
  requires std::same_as<std::invoke_result_t<NextChunk&>, std::optional<std::string>> &&
           std::invocable<TakeIn&, std::string_view>
std::size_t take_in_output(std::string_view first, NextChunk&& next_chunk, TakeIn&& take_in) {
  take_in(first);
  std::size_t taken = first.size();
  while (taken < kDrainLimitBytes) {
    std::optional<std::string> chunk = next_chunk();
    if (!chunk) break;
    take_in(std::string_view(*chunk));
    taken += chunk->size();
  }
  return taken;
}

}  // namespace quenlar
