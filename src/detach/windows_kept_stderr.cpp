// On Windows -v has no effect: the session process gets no standard error to
// keep.
#include "src/detach/kept_stderr.hpp"

namespace quenlar {

std::optional<UniqueHandle> claim_kept_stderr() { return std::nullopt; }

}  // namespace quenlar
