// Making sockets on Windows: Winsock 2.2.
#include "src/common/sockets.hpp"
#include "src/common/windows_api.hpp"
#include "src/common/windows_error.hpp"

namespace quenlar {

Result<void> start_sockets() {
  // Started once for the life of the process (never cleaned up: the process
  // ends with it). WSAStartup returns its error instead of setting one.
  static const int status = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (status != 0) return fail(windows_error(static_cast<unsigned long>(status)));
  return {};
}

UniqueSocket open_udp_socket(int family) {
  // Overlapped, as sockets are made by default, and never inherited by a
  // process the session starts (the shell).
  const SOCKET made = ::WSASocketW(family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (made == INVALID_SOCKET) return {};
  return UniqueSocket(static_cast<NativeSocket>(made));
}

Error last_socket_error() { return windows_error(static_cast<unsigned long>(::WSAGetLastError())); }

// getaddrinfo reports Winsock's own codes.
Error resolver_error(int code) { return windows_error(static_cast<unsigned long>(code)); }

}  // namespace quenlar
