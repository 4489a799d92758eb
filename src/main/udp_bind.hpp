#pragma once
// Finding and binding the session's UDP port.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "src/common/error.hpp"
#include "src/common/unique_handle.hpp"
#include "src/server/peer_address.hpp"

namespace quenlar {

struct BoundSocket {
  UniqueSocket socket;  // blocking, not inherited by the processes the session starts
  std::uint16_t port;   // as read back from the socket, so -p 0 gives the real one
};

// The bind address without one pair of enclosing brackets ("[::1]" -> "::1").
std::string_view strip_brackets(std::string_view address);

// A name's socket addresses at a port, in the order found; a failure is the
// resolver's reason.
using NameResolver =
    std::function<Result<std::vector<PeerAddress>>(const std::string& host, std::uint16_t port)>;

// The system's name resolver (getaddrinfo), for UDP.
Result<std::vector<PeerAddress>> resolve_with_system(const std::string& host, std::uint16_t port);

// Tries the ports from low to high in ascending order and, for each, every
// address the host resolves to, in order; the first bind that succeeds wins.
// An IPv4 or IPv6 literal is used as it is; any other text goes to
// `resolver` again for every port, as a name may resolve differently over
// time.
// Socket and bind failures along the way are silent; none succeeding is the
// error "no free UDP port on <address> in <low>:<high>". A host that does
// not resolve ends the search with "cannot resolve bind address <address>"
// over the resolver's reason.
Result<BoundSocket> bind_udp_socket(std::string_view address, std::uint16_t port_low,
                                    std::uint16_t port_high,
                                    const NameResolver& resolver = resolve_with_system);

}  // namespace quenlar
