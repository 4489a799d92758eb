#pragma once
// The launching process's whole work after the banner.

#include <string>
#include <vector>

namespace quenlar {

// Starts this executable again as the session process with these arguments
// (argv[0] included), relays its output and ends the process with the
// relay's status. Never returns. With
// `keep_stderr` (-v) the session process also gets this process's standard
// error, to keep once it has announced.
[[noreturn]] void run_detached(const std::vector<std::string>& arguments, bool keep_stderr);

}  // namespace quenlar
