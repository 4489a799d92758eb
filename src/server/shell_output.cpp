#include "src/server/shell_output.hpp"

#include "src/server/frame_pacing.hpp"

namespace quenlar {

bool frame_before_chunk(std::uint64_t unacknowledged, bool dirty, bool sync_output,
                        bool chunk_sets_sync_output) {
  return unacknowledged < kMaxUnacknowledged && dirty && !sync_output && chunk_sets_sync_output;
}

}  // namespace quenlar
