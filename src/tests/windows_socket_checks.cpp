#include "src/common/windows_api.hpp"
#include "src/tests/socket_checks.hpp"

namespace quenlar::testing {

bool socket_inheritable(NativeSocket socket) {
  DWORD flags = 0;
  return ::GetHandleInformation(reinterpret_cast<HANDLE>(socket), &flags) &&
         (flags & HANDLE_FLAG_INHERIT) != 0;
}

bool socket_blocking(NativeSocket socket) {
  // A blocking receive runs out of this time; a non-blocking one says at once
  // that it would block.
  const DWORD wait_ms = 20;
  ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_RCVTIMEO,
               reinterpret_cast<const char*>(&wait_ms), sizeof(wait_ms));
  char byte = 0;
  ::recv(static_cast<SOCKET>(socket), &byte, 1, 0);
  return ::WSAGetLastError() == WSAETIMEDOUT;
}

}  // namespace quenlar::testing
