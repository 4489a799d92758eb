#pragma once
// Finding and binding the session's UDP port.

#include <cstdint>
#include <string>
#include <string_view>

#include "src/common/error.hpp"
#include "src/common/unique_handle.hpp"

namespace quenlar {

struct BoundSocket {
  UniqueSocket socket;  // blocking, not inherited by the processes the session starts
  std::uint16_t port;   // as read back from the socket, so -p 0 gives the real one
};

// The bind address without one pair of enclosing brackets ("[::1]" -> "::1").
std::string_view strip_brackets(std::string_view address);

// Tries the ports from low to high in ascending order and, for each, every
// address the host resolves to, in order; the first bind that succeeds wins.
// Socket and bind failures along the way are silent; none succeeding is the
// error "no free UDP port on <address> in <low>:<high>". A host that does
// not resolve ends the search with "cannot resolve bind address <address>"
// over the resolver's reason.
Result<BoundSocket> bind_udp_socket(std::string_view address, std::uint16_t port_low,
                                    std::uint16_t port_high);

}  // namespace quenlar
