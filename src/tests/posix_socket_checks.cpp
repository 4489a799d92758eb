/*
 * Reads a socket's descriptor flags with fcntl to tell tests whether it survives exec and whether
 * it blocks.
 */
#include <fcntl.h>

#include "src/tests/socket_checks.hpp"

namespace quenlar::testing {

bool socket_inheritable(NativeSocket socket) { return (::fcntl(socket, F_GETFD) & FD_CLOEXEC) == 0; }

bool socket_blocking(NativeSocket socket) { return (::fcntl(socket, F_GETFL) & O_NONBLOCK) == 0; }

}  // namespace quenlar::testing
