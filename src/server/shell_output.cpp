#include "src/server/shell_output.hpp"

#include "src/server/frame_pacing.hpp"

namespace quenlar {

bool frame_before_chunk(std::uint64_t unacknowledged, bool dirty, bool sync_output,
                        std::string_view chunk) {
  return unacknowledged < kMaxUnacknowledged && dirty && !sync_output &&
         chunk.find("2026") != std::string_view::npos;
}

}  // namespace quenlar
