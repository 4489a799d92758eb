#pragma once
// `-v`: a detached session keeps the launching process's standard error (the
// wrapper's terminal, until the SSH login ends) instead of the null device.
// The launching process hands it to the session process beside the pipes of
// the relay, so the relay sees the session's warnings before the
// announcement exactly as without -v; once the session has announced, it
// becomes the session's standard error (see release_standard_handles). On a
// platform where -v has no effect nothing is handed over.

#include <optional>

#include "src/common/unique_handle.hpp"

namespace quenlar {

// In a session process started with -v: takes the standard error that came
// along, kept from the shell from here on. None when none came. Called
// before the process makes any handle of its own.
std::optional<UniqueHandle> claim_kept_stderr();

}  // namespace quenlar
