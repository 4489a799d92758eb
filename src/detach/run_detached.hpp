#pragma once
// The launching process's whole work after the banner.

namespace quenlar {

// Starts this executable again as the session process, relays its output
// and ends the process with the relay's status. Never returns.
[[noreturn]] void run_detached(int argc, const char* const* argv);

}  // namespace quenlar
