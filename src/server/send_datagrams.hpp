#pragma once
// Sending the transport's datagrams to the client's current address.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/server/datagram_socket.hpp"
#include "src/server/peer_address.hpp"

namespace quenlar {

// How long one datagram waits for a socket that would block before it is
// given up, so a socket that never drains cannot hang the session.
inline constexpr std::uint64_t kWritableWaitMs = 1000;

// Sends each datagram, in order, as one UDP datagram to the address; without
// an address every one is dropped. A send that would block waits for the
// socket and tries the same datagram again; other send errors are ignored.
void send_datagrams(DatagramSocket& socket, const std::vector<std::string>& datagrams,
                    const std::optional<PeerAddress>& to);

}  // namespace quenlar
