#pragma once
// The platform's part of making the session's UDP socket: the calls whose
// form differs between BSD sockets and Winsock.

#include "src/common/error.hpp"
#include "src/common/unique_handle.hpp"

namespace quenlar {

// Readies the system's sockets for the process: on Windows Winsock, which
// must be started before any of its calls (an address parse included); on
// POSIX nothing. Once is enough, and later calls do nothing. The program
// calls it before its first socket call, the test programs before their
// first test.
Result<void> start_sockets();

// A UDP socket of the address family (AF_INET, AF_INET6), not inherited by
// the processes the session starts; none when it cannot be made.
UniqueSocket open_udp_socket(int family);

// Why the last socket call of this thread failed.
Error last_socket_error();

// Why a name lookup failed, from the resolver's code.
Error resolver_error(int code);

}  // namespace quenlar
