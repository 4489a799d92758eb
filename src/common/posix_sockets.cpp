// Making sockets on POSIX.
#include <netdb.h>
#include <sys/socket.h>

#include "src/common/sockets.hpp"

namespace quenlar {

// POSIX sockets need no start-up, so this always succeeds.
Result<void> start_sockets() { return {}; }

UniqueSocket open_udp_socket(int family) {
  return UniqueSocket(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
}

Error last_socket_error() { return Error::last_os_error(); }

Error resolver_error(int code) {
  // EAI_SYSTEM means the cause is in errno, not in the resolver's own text.
  if (code == EAI_SYSTEM) return Error::last_os_error();
  return Error(::gai_strerror(code));
}

}  // namespace quenlar
