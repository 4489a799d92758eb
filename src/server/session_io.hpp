#pragma once
// What the datagram path shares with the loop: the socket, the clock and the
// transport's time origin, the debug log, and what the loop knows of its
// client.

#include <cstdint>
#include <optional>

#include "src/server/clock.hpp"
#include "src/server/datagram_socket.hpp"
#include "src/server/debug_log.hpp"
#include "src/server/freshness.hpp"
#include "src/server/peer_address.hpp"

namespace quenlar {

struct SessionIo {
  DatagramSocket& socket;
  Clock& clock;
  Instant epoch;  // origin of the transport's milliseconds
  const DebugLog& log;

  std::uint64_t transport_now() { return elapsed_ms(epoch, clock.now()); }
};

struct ClientLink {
  FreshnessGuard freshness;
  std::optional<PeerAddress> remote;  // absent until the first fresh datagram; never cleared
  Instant last_fresh = 0;             // the loop's start until a fresh datagram arrives
};

}  // namespace quenlar
