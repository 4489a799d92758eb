/*
 * Sends each datagram in order to the address if there is one; a send that would block waits for
 * the socket and is retried.
 */
#include "src/server/send_datagrams.hpp"

namespace quenlar {

void send_datagrams(DatagramSocket& socket, const std::vector<std::string>& datagrams,
                    const std::optional<PeerAddress>& to) {
  if (!to) return;
  for (const std::string& datagram : datagrams) {
    while (socket.send_to(datagram, *to) == SendStatus::WouldBlock) {
      // When the wait runs out the datagram is dropped and the next one is tried.
      if (!socket.wait_writable(kWritableWaitMs)) break;
    }
  }
}

}  // namespace quenlar
