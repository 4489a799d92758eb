#pragma once
// The running executable on POSIX: the link the system keeps to it, read
// for its real path, so that the session process shows the binary's own
// name.

#include <string>
#include <string_view>

#include "src/common/error.hpp"

namespace quenlar {

// The link to the running executable. It names that very file even when the
// path it was started from has since been replaced or removed.
inline constexpr std::string_view kOwnExecutableLink = "/proc/self/exe";

// The path the link resolves to.
Result<std::string> resolve_link(std::string_view link);

// `resolved` when it still names the file behind `link` (same device and
// inode); otherwise, for a binary that was replaced, removed or cannot be
// looked at, `link` itself, which always starts the same binary.
std::string program_to_start(const std::string& resolved, std::string_view link);

}  // namespace quenlar
