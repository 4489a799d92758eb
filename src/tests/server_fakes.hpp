/*
 * Lets server code run with no network and no real time. ManualClock's time moves only through set
 * or pause. FakeSocket stamps each send with that clock's time and records it. receive hands out
 * delivered datagrams strictly in delivery order and moves the shared clock forward, either to the
 * datagram's arrival or, on a timeout, to the end of the wait. ipv4_peer and ipv6_peer build
 * PeerAddress values from address text and a port.
 */
#pragma once
// Test support for the session server: a clock tests move by hand and a UDP
// socket that records what is sent and hands out scripted datagrams, moving
// the clock while it "waits".

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "src/common/system_sockets.hpp"
#include "src/server/clock.hpp"
#include "src/server/datagram_socket.hpp"
#include "src/server/peer_address.hpp"

namespace quenlar::testing {

class ManualClock final : public Clock {
 public:
  Instant now() override { return now_; }
  // Pausing adds to the time instead of sleeping, so code that waits returns at once and tests
  // read the elapsed time from now().
  void pause(Micros duration) override { now_ += duration; }
  void set(Instant at) { now_ = at; }

 private:
  Instant now_ = 0;
};

// Port goes to network byte order through htons; the address text is parsed by inet_pton into the
// same sockaddr_in.
inline PeerAddress ipv4_peer(const char* address, std::uint16_t port) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &v4.sin_addr);
  return PeerAddress(reinterpret_cast<const sockaddr*>(&v4), sizeof(v4));
}

inline PeerAddress ipv6_peer(const char* address, std::uint16_t port, std::uint32_t flow = 0,
                             std::uint32_t scope = 0) {
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(port);
  v6.sin6_flowinfo = flow;
  v6.sin6_scope_id = scope;
  ::inet_pton(AF_INET6, address, &v6.sin6_addr);
  return PeerAddress(reinterpret_cast<const sockaddr*>(&v6), sizeof(v6));
}

class FakeSocket final : public DatagramSocket {
 public:
  struct Sent {
    std::string datagram;
    PeerAddress to;
    Instant at = 0;
  };
  struct Incoming {
    std::string datagram;
    PeerAddress from;
    Instant arrives = 0;
  };

  // The socket keeps a reference to the clock, so the clock must outlive it; sends and receives
  // both read and move that one clock.
  explicit FakeSocket(ManualClock& clock) : clock_(clock) {}

  // Called after each send, so a scripted client can answer.
  std::function<void(const Sent&)> on_send;
  // The next sends report would-block this many times.
  int would_block = 0;

  void deliver(std::string datagram, PeerAddress from, Instant arrives) {
    inbox_.push_back(Incoming{std::move(datagram), from, arrives});
  }
  const std::vector<Sent>& sent() const { return sent_; }
  std::size_t receives() const { return receives_; }

  SendStatus send_to(std::string_view datagram, const PeerAddress& to) override {
    // Each would-block return uses up one count and records nothing, so with would_block 2 the
    // third send is the first one stored.
    if (would_block > 0) {
      --would_block;
      return SendStatus::WouldBlock;
    }
    // A send is stamped with the clock's time at the moment of sending, which is how tests see
    // pauses between sends.
    sent_.push_back(Sent{std::string(datagram), to, clock_.now()});
    if (on_send) on_send(sent_.back());
    return SendStatus::Sent;
  }
  bool wait_writable(std::uint64_t) override { return true; }

  ReceiveResult receive(std::span<char> buffer, std::uint64_t timeout_ms) override {
    ++receives_;
    const Instant until = clock_.now() + millis(timeout_ms);
    // A datagram arriving after the wait's end stays queued: with now 100 ms, timeout 50 and the
    // front arriving at 200 ms, the clock moves to 150 ms and the call reports TimedOut.
    if (inbox_.empty() || inbox_.front().arrives > until) {
      clock_.set(until);
      return std::unexpected(ReceiveFailure::TimedOut);
    }
    Incoming next = std::move(inbox_.front());
    inbox_.pop_front();
    // The clock only moves forward: a datagram delivered for an earlier instant is handed out
    // without setting time back.
    if (next.arrives > clock_.now()) clock_.set(next.arrives);
    // The datagram is already popped here, so one larger than the buffer is lost and reported as
    // an error.
    if (next.datagram.size() > buffer.size()) return std::unexpected(ReceiveFailure::Error);
    std::memcpy(buffer.data(), next.datagram.data(), next.datagram.size());
    return Received{next.datagram.size(), next.from};
  }

 private:
  ManualClock& clock_;
  std::deque<Incoming> inbox_;
  std::vector<Sent> sent_;
  std::size_t receives_ = 0;
};

}  // namespace quenlar::testing
