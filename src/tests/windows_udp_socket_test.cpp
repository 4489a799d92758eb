// The session's socket on Windows: its arrival event is raised while a
// datagram waits, stays raised while one is still queued after a receive,
// and is lowered once the queue is empty, an oversized datagram (a receive
// error) included, so the loop never wakes for a datagram that is not there.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "src/common/sockets.hpp"
#include "src/common/windows_api.hpp"
#include "src/server/event_wait.hpp"
#include "src/server/send_datagrams.hpp"
#include "src/server/udp_socket.hpp"

namespace quenlar {
namespace {

// Binds to the loopback address with port 0 so the system picks a port, then reads the chosen
// address back into address; a failure is recorded by EXPECT and gives nullptr.
std::unique_ptr<UdpSocket> loopback_socket(PeerAddress& address) {
  UniqueSocket socket = open_udp_socket(AF_INET);
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&bound), sizeof(bound)), 0);
  int length = sizeof(bound);
  ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&bound), &length);
  address = PeerAddress(reinterpret_cast<const sockaddr*>(&bound), static_cast<std::size_t>(length));
  auto adopted = UdpSocket::adopt(std::move(socket));
  EXPECT_TRUE(adopted.has_value());
  return adopted ? std::move(*adopted) : nullptr;
}

// Polls the arrival event without waiting.
bool raised_now(const UdpSocket& socket) {
  return ::WaitForSingleObject(socket.wait_handle(), 0) == WAIT_OBJECT_0;
}

bool raised_within(const UdpSocket& socket, std::uint64_t ms) {
  const NativeHandle handle = socket.wait_handle();
  return wait_for_ready(std::span(&handle, 1), ms)[0];
}

TEST(WindowsUdpSocket, ArrivalEventFollowsTheQueue) {
  PeerAddress server_address, client_address;
  auto server = loopback_socket(server_address);
  auto client = loopback_socket(client_address);
  ASSERT_TRUE(server && client);
  // A buffer of exactly kRecvBufferBytes, so the later datagram of one byte more doesn't fit.
  std::array<char, kRecvBufferBytes> buffer{};

  EXPECT_FALSE(raised_now(*server));
  // A zero timeout on an empty queue gives TimedOut and must not raise the event.
  EXPECT_EQ(server->receive(buffer, 0).error(), ReceiveFailure::TimedOut);
  EXPECT_FALSE(raised_now(*server));

  send_datagrams(*client, {"one", "two"}, server_address);
  // Both datagrams go out before the first receive, so one is still queued after it.
  ASSERT_TRUE(raised_within(*server, 5000));
  auto got = server->receive(buffer, 0);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(std::string(buffer.data(), got->length), "one");
  EXPECT_EQ(got->from, client_address);
  ASSERT_TRUE(raised_within(*server, 5000)) << "the second still waits";
  got = server->receive(buffer, 0);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(std::string(buffer.data(), got->length), "two");
  EXPECT_FALSE(raised_now(*server));

  // The oversized datagram fails the receive with Error, yet it leaves the queue, so the event
  // drops and the next receive times out.
  send_datagrams(*client, {std::string(kRecvBufferBytes + 1, 'x')}, server_address);
  ASSERT_TRUE(raised_within(*server, 5000));
  EXPECT_EQ(server->receive(buffer, 0).error(), ReceiveFailure::Error);
  EXPECT_FALSE(raised_now(*server));
  EXPECT_EQ(server->receive(buffer, 0).error(), ReceiveFailure::TimedOut);
}

// Reads the socket's handle flags, as a socket is a handle here, and expects the inherit flag
// clear.
TEST(WindowsUdpSocket, MadeNotInheritable) {
  const UniqueSocket socket = open_udp_socket(AF_INET6);
  ASSERT_TRUE(socket);
  DWORD flags = 0;
  ASSERT_TRUE(::GetHandleInformation(reinterpret_cast<HANDLE>(socket.get()), &flags));
  EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
}

}  // namespace
}  // namespace quenlar
