// The session's UDP socket on POSIX: a non-blocking descriptor, waited on
// with poll(2).
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "src/server/udp_socket.hpp"

namespace quenlar {
namespace {

// poll(2) takes an int; longer waits are cut to this, which is still far
// longer than any wait the session asks for.
constexpr std::uint64_t kLongestPollMs = INT_MAX;

// Returns true only when poll reports the descriptor ready; an EINTR restarts the wait with the
// whole timeout, and a zero timeout polls once without waiting.
bool wait_for(int fd, short events, std::uint64_t timeout_ms) {
  pollfd entry{fd, events, 0};
  // A wait of 5 000 000 000 ms becomes INT_MAX.
  const int timeout = static_cast<int>(std::min(timeout_ms, kLongestPollMs));
  for (;;) {
    const int ready = ::poll(&entry, 1, timeout);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return false;
  }
}

// Lives in an unnamed namespace, so code gets it only as a UdpSocket from adopt.
class PosixUdpSocket final : public UdpSocket {
 public:
  explicit PosixUdpSocket(UniqueSocket fd) : fd_(std::move(fd)) {}

  NativeSocket native() const override { return fd_.get(); }
  NativeHandle wait_handle() const override { return fd_.get(); }
  SendStatus send_to(std::string_view datagram, const PeerAddress& to) override;
  bool wait_writable(std::uint64_t timeout_ms) override {
    return wait_for(fd_.get(), POLLOUT, timeout_ms);
  }
  ReceiveResult receive(std::span<char> buffer, std::uint64_t timeout_ms) override;

 private:
  UniqueSocket fd_;
};

SendStatus PosixUdpSocket::send_to(std::string_view datagram, const PeerAddress& to) {
  for (;;) {
    // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE.
    const ssize_t sent = ::sendto(fd_.get(), datagram.data(), datagram.size(), MSG_NOSIGNAL,
                                  to.data(), static_cast<socklen_t>(to.size()));
    if (sent >= 0) return SendStatus::Sent;
    if (errno == EINTR) continue;
    // A full send buffer is reported as WouldBlock for the caller to wait and retry.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return SendStatus::WouldBlock;
    return SendStatus::Failed;
  }
}

ReceiveResult PosixUdpSocket::receive(std::span<char> buffer, std::uint64_t timeout_ms) {
  // With a zero timeout there is no poll; the non-blocking recvmsg runs at once, and an empty
  // socket then gives TimedOut through EAGAIN.
  if (timeout_ms > 0 && !wait_for(fd_.get(), POLLIN, timeout_ms)) {
    return std::unexpected(ReceiveFailure::TimedOut);
  }
  sockaddr_storage from{};
  iovec part{buffer.data(), buffer.size()};
  msghdr message{};
  message.msg_name = &from;
  // recvmsg replaces msg_namelen with the sender address's real length, which PeerAddress then
  // copies.
  message.msg_namelen = sizeof(from);
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  for (;;) {
    const ssize_t length = ::recvmsg(fd_.get(), &message, 0);
    if (length >= 0) {
      // A datagram longer than the buffer is reported as an error, never passed on cut short.
      if ((message.msg_flags & MSG_TRUNC) != 0) return std::unexpected(ReceiveFailure::Error);
      return Received{static_cast<std::size_t>(length),
                      PeerAddress(reinterpret_cast<const sockaddr*>(&from), message.msg_namelen)};
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::unexpected(ReceiveFailure::TimedOut);
    return std::unexpected(ReceiveFailure::Error);
  }
}

}  // namespace

Result<std::unique_ptr<UdpSocket>> UdpSocket::adopt(UniqueSocket socket) {
  const int flags = ::fcntl(socket.get(), F_GETFL);
  // The existing flags are kept and O_NONBLOCK is added; if either call fails the socket is not
  // adopted.
  if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
    return fail(Error::last_os_error().context("nonblocking"));
  }
  return std::unique_ptr<UdpSocket>(std::make_unique<PosixUdpSocket>(std::move(socket)));
}

}  // namespace quenlar
