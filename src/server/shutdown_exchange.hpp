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

// The current state goes out at the start, after every 100 ms of listening
// without an answer, and after every fresh datagram of the client's (which
// also moves the client's address; there is no sign of life). Every datagram
// goes to the transport, and the exchange is over once the client has
// acknowledged the shutdown state. Junk, stale and replayed datagrams cause
// no send of their own, so a flood of them cannot make the exchange send
// more than about ten times a second.
template <TransportState S>
void shutdown_exchange(SessionIo& io, ClientLink& link, Transport<S>& transport,
                       std::span<char> recv_buffer) {
  transport.begin_shutdown();
  const Instant deadline = saturating_add(io.clock.now(), kShutdownExchangeLimit);
  bool send_due = true;
  Instant listen_until = 0;
  while (io.clock.now() < deadline) {
    if (send_due) {
      send_datagrams(io.socket, transport.make_datagrams(io.transport_now()), link.remote);
      listen_until = saturating_add(io.clock.now(), millis(kShutdownListenMs));
      send_due = false;
    }
    const ReceiveResult got = io.socket.receive(recv_buffer, ms_until(io.clock.now(), listen_until));
    if (!got) {
      send_due = got.error() == ReceiveFailure::TimedOut || io.clock.now() >= listen_until;
      continue;
    }
    const std::string_view datagram(recv_buffer.data(), got->length);
    const bool fresh = accept_datagram(link.freshness, datagram);
    if (fresh) link.remote = got->from;
    (void)transport.recv(datagram, io.transport_now());
    if (transport.assumed_num() == kShutdownNum) return;
    send_due = fresh || io.clock.now() >= listen_until;
  }
}

}  // namespace quenlar
