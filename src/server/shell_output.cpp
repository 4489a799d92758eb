/*
 * A frame goes before the chunk only with room, pending changes, and a chunk newly setting mode
 * 2026.
 */
#include "src/server/shell_output.hpp"

namespace quenlar {

bool frame_before_chunk(const Backlog& backlog, bool dirty, bool sync_output,
                        bool chunk_sets_sync_output) {
  return backlog.room_for_frame() && dirty && !sync_output && chunk_sets_sync_output;
}

}  // namespace quenlar
