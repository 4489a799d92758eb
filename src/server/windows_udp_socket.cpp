// The session's UDP socket on Windows: a non-blocking Winsock socket whose
// arrivals set an event (WSAEventSelect), the handle the loop waits on.
#include <algorithm>
#include <climits>

#include "src/common/sockets.hpp"
#include "src/common/windows_api.hpp"
#include "src/server/udp_socket.hpp"

namespace quenlar {
namespace {

// WSAPoll takes an int of milliseconds; longer waits are cut to this, which
// is still far longer than any wait the session asks for.
constexpr std::uint64_t kLongestPollMs = INT_MAX;

SOCKET as_socket(NativeSocket socket) { return static_cast<SOCKET>(socket); }

bool wait_for(NativeSocket socket, short events, std::uint64_t timeout_ms) {
  WSAPOLLFD entry{};
  entry.fd = as_socket(socket);
  entry.events = events;
  const int timeout = static_cast<int>(std::min(timeout_ms, kLongestPollMs));
  return ::WSAPoll(&entry, 1, timeout) > 0;
}

class WindowsUdpSocket final : public UdpSocket {
 public:
  WindowsUdpSocket(UniqueSocket socket, UniqueHandle arrivals)
      : socket_(std::move(socket)), arrivals_(std::move(arrivals)) {}

  NativeSocket native() const override { return socket_.get(); }
  NativeHandle wait_handle() const override { return arrivals_.get(); }
  SendStatus send_to(std::string_view datagram, const PeerAddress& to) override;
  bool wait_writable(std::uint64_t timeout_ms) override {
    return wait_for(socket_.get(), POLLWRNORM, timeout_ms);
  }
  ReceiveResult receive(std::span<char> buffer, std::uint64_t timeout_ms) override;

 private:
  UniqueSocket socket_;
  UniqueHandle arrivals_;  // set while a datagram may wait
};

SendStatus WindowsUdpSocket::send_to(std::string_view datagram, const PeerAddress& to) {
  const int sent = ::sendto(as_socket(socket_.get()), datagram.data(),
                            static_cast<int>(datagram.size()), 0, to.data(),
                            static_cast<int>(to.size()));
  if (sent != SOCKET_ERROR) return SendStatus::Sent;
  if (::WSAGetLastError() == WSAEWOULDBLOCK) return SendStatus::WouldBlock;
  return SendStatus::Failed;
}

ReceiveResult WindowsUdpSocket::receive(std::span<char> buffer, std::uint64_t timeout_ms) {
  if (timeout_ms > 0 && !wait_for(socket_.get(), POLLRDNORM, timeout_ms)) {
    return std::unexpected(ReceiveFailure::TimedOut);
  }
  // The event is lowered before the receive, which asks Winsock to raise it
  // again as soon as a datagram waits (one still queued included), so it is
  // never left raised for a queue that is empty.
  ::WSAResetEvent(arrivals_.get());
  sockaddr_storage from{};
  int from_length = sizeof(from);
  const int length = ::recvfrom(as_socket(socket_.get()), buffer.data(),
                                static_cast<int>(buffer.size()), 0,
                                reinterpret_cast<sockaddr*>(&from), &from_length);
  if (length != SOCKET_ERROR) {
    return Received{static_cast<std::size_t>(length),
                    PeerAddress(reinterpret_cast<const sockaddr*>(&from),
                                static_cast<std::size_t>(from_length))};
  }
  // WSAEMSGSIZE: longer than the buffer, its rest lost. That, and every
  // other failure, is a receive error.
  if (::WSAGetLastError() == WSAEWOULDBLOCK) return std::unexpected(ReceiveFailure::TimedOut);
  return std::unexpected(ReceiveFailure::Error);
}

}  // namespace

Result<std::unique_ptr<UdpSocket>> UdpSocket::adopt(UniqueSocket socket) {
  const auto failure = [] { return fail(last_socket_error().context("nonblocking")); };
  u_long nonblocking = 1;
  if (::ioctlsocket(as_socket(socket.get()), FIONBIO, &nonblocking) != 0) return failure();
  UniqueHandle arrivals(::WSACreateEvent());
  if (!arrivals) return failure();
  if (::WSAEventSelect(as_socket(socket.get()), arrivals.get(), FD_READ) != 0) return failure();
  return std::unique_ptr<UdpSocket>(
      std::make_unique<WindowsUdpSocket>(std::move(socket), std::move(arrivals)));
}

}  // namespace quenlar
