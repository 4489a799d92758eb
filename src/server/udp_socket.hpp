#pragma once
// The bound UDP socket of the session, in non-blocking mode, with the handle
// the loop waits on for a datagram. One implementation per platform.

#include <memory>

#include "src/common/error.hpp"
#include "src/common/unique_handle.hpp"
#include "src/server/datagram_socket.hpp"

namespace quenlar {

class UdpSocket : public DatagramSocket {
 public:
  // Takes over a bound socket and switches it to non-blocking mode; a failure
  // is "nonblocking" over the system's error. A datagram longer than the
  // receive buffer is a receive error (the system would otherwise cut it
  // silently).
  static Result<std::unique_ptr<UdpSocket>> adopt(UniqueSocket socket);

  // The socket itself, for what the system tells about it (its address).
  virtual NativeSocket native() const = 0;
  // Ready to read while a datagram or an error waits: on POSIX the socket's
  // own descriptor, on Windows an event tied to it.
  virtual NativeHandle wait_handle() const = 0;
};

}  // namespace quenlar
