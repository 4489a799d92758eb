#pragma once
// What a test can ask of a socket whatever the platform: whether processes
// the program starts would inherit it, and whether it is in blocking mode.

#include "src/common/native_handle.hpp"

namespace quenlar::testing {

bool socket_inheritable(NativeSocket socket);

// On Windows a socket does not tell its mode: this one waits a moment for a
// datagram that never comes and tells whether the receive waited (so, on
// a socket with nothing queued only).
bool socket_blocking(NativeSocket socket);

}  // namespace quenlar::testing
