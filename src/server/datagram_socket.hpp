#pragma once
// The session's UDP socket as the datagram path uses it. The loop runs over
// the platform's socket (udp_socket.hpp); tests put a scripted fake in its place.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "src/server/peer_address.hpp"

namespace quenlar {

// Datagrams are received into a buffer of this size; the protocol's largest
// datagram is far smaller, so anything that does not fit is not ours.
inline constexpr std::size_t kRecvBufferBytes = 4096;

enum class SendStatus : std::uint8_t { Sent, WouldBlock, Failed };

struct Received {
  std::size_t length = 0;  // bytes at the start of the buffer
  PeerAddress from;
};

enum class ReceiveFailure : std::uint8_t {
  Error,     // the receive failed, or the datagram did not fit the buffer
  TimedOut,  // nothing arrived within the wait
};

using ReceiveResult = std::expected<Received, ReceiveFailure>;

class DatagramSocket {
 public:
  virtual ~DatagramSocket() = default;

  // One datagram to the address, without waiting.
  virtual SendStatus send_to(std::string_view datagram, const PeerAddress& to) = 0;
  // Waits at most timeout_ms for the socket to take a datagram; false when it
  // still would block.
  virtual bool wait_writable(std::uint64_t timeout_ms) = 0;
  // Receives one datagram, waiting at most timeout_ms (0: only what is queued).
  virtual ReceiveResult receive(std::span<char> buffer, std::uint64_t timeout_ms) = 0;
};

}  // namespace quenlar
