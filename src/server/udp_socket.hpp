#pragma once
// The bound UDP socket of the session, in non-blocking mode.

#include "src/common/error.hpp"
#include "src/common/unique_fd.hpp"
#include "src/server/datagram_socket.hpp"

namespace quenlar {

class UdpSocket final : public DatagramSocket {
 public:
  // Takes over a bound socket and switches it to non-blocking mode; a failure
  // is "nonblocking" over the system's error.
  static Result<UdpSocket> adopt(UniqueFd socket);

  int fd() const { return fd_.get(); }

  SendStatus send_to(std::string_view datagram, const PeerAddress& to) override;
  bool wait_writable(std::uint64_t timeout_ms) override;
  // A datagram longer than the buffer is a receive error (the kernel would
  // otherwise cut it silently).
  ReceiveResult receive(std::span<char> buffer, std::uint64_t timeout_ms) override;

 private:
  explicit UdpSocket(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
};

}  // namespace quenlar
