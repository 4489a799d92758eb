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
  // Absent until the first fresh datagram; cleared only when a new key is
  // handed out (attach), since the old client can no longer be heard.
  std::optional<PeerAddress> remote;
  Instant last_fresh = 0;  // the loop's start (or the attach) until a fresh datagram arrives
  // A new key was handed out: the first client state under it starts over,
  // like a client that comes back with a new numbering.
  bool attached_anew = false;
};

}  // namespace quenlar
