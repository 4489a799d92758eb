#pragma once
// The final exchange of a session that ends on this side: the current state
// is sent as the shutdown state until the client acknowledges it, for at
// most 3 s.

#include <cstdint>
#include <span>
#include <string_view>

#include "src/server/send_datagrams.hpp"
#include "src/server/session_io.hpp"
#include "vivo-core/src/transport/transport.hpp"
#include "vivo-core/src/wire/instruction.hpp"

namespace quenlar {

// The exchange gives up on a client that does not acknowledge within this.
inline constexpr Micros kShutdownExchangeLimit = seconds(3);
// Each round listens this long before it sends again.
inline constexpr std::uint64_t kShutdownListenMs = 100;

// Each round sends the current state, then listens up to 100 ms. A fresh
// datagram moves the client's address (no immediate send, no sign of life);
// every datagram goes to the transport, and the exchange is over once the
// client has acknowledged the shutdown state.
template <TransportState S>
void shutdown_exchange(SessionIo& io, ClientLink& link, Transport<S>& transport,
                       std::span<char> recv_buffer) {
  transport.begin_shutdown();
  const Instant deadline = saturating_add(io.clock.now(), kShutdownExchangeLimit);
  while (io.clock.now() < deadline) {
    send_datagrams(io.socket, transport.make_datagrams(io.transport_now()), link.remote);
    const ReceiveResult got = io.socket.receive(recv_buffer, kShutdownListenMs);
    if (!got) continue;
    const std::string_view datagram(recv_buffer.data(), got->length);
    if (accept_datagram(link.freshness, datagram)) link.remote = got->from;
    (void)transport.recv(datagram, io.transport_now());
    if (transport.assumed_num() == kShutdownNum) return;
  }
}

}  // namespace quenlar
