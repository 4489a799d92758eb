// The session's socket on loopback: a datagram larger than the receive
// buffer is a receive error rather than a cut datagram; and the client's
// address as roaming compares and the debug log writes it.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "src/common/sockets.hpp"
#include "src/common/system_sockets.hpp"
#include "src/server/send_datagrams.hpp"
#include "src/server/udp_socket.hpp"
#include "src/tests/server_fakes.hpp"

namespace quenlar {
namespace {

using testing::ipv4_peer;
using testing::ipv6_peer;

// A socket bound to an ephemeral loopback port.
std::pair<UniqueSocket, PeerAddress> loopback_socket() {
  UniqueSocket fd = open_udp_socket(AF_INET);
  // Value-initialised, so the port is 0 and bind picks a free one; getsockname then reads back the
  // chosen port, which the returned PeerAddress carries.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  // An in-out length: it goes in as the buffer size, and getsockname sets it to the size of the
  // address it wrote.
  socklen_t length = sizeof(address);
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
  return {std::move(fd), PeerAddress(reinterpret_cast<const sockaddr*>(&address),
                                     static_cast<std::size_t>(length))};
}

TEST(UdpSocket, OversizedDatagramIsAReceiveErrorAndTheNextOneArrivesWhole) {
  // Two sockets, each on its own ephemeral port, so the sender's address can be checked against
  // the client's.
  auto [server_fd, server_address] = loopback_socket();
  auto [client_fd, client_address] = loopback_socket();
  auto server = UdpSocket::adopt(std::move(server_fd));
  ASSERT_TRUE(server.has_value());
  auto client = UdpSocket::adopt(std::move(client_fd));
  ASSERT_TRUE(client.has_value());

  std::array<char, kRecvBufferBytes> buffer{};
  // Waits of 0 and of 20 both end as TimedOut on an empty socket instead of blocking.
  EXPECT_EQ((*server)->receive(buffer, 0).error(), ReceiveFailure::TimedOut);
  EXPECT_EQ((*server)->receive(buffer, 20).error(), ReceiveFailure::TimedOut);

  const std::string fits(kRecvBufferBytes, 'a');
  // The oversized datagram is sent first and then one that fills the buffer exactly, so each
  // receive below sees one of them in that order.
  send_datagrams(**client, {std::string(kRecvBufferBytes + 1, 'x'), fits}, server_address);
  // The datagram one byte too large is consumed as an error instead of coming back cut short.
  EXPECT_EQ((*server)->receive(buffer, 1000).error(), ReceiveFailure::Error);
  const auto got = (*server)->receive(buffer, 1000);
  ASSERT_TRUE(got.has_value());
  // A datagram of exactly kRecvBufferBytes still arrives whole: the limit is inclusive.
  EXPECT_EQ(got->length, fits.size());
  EXPECT_EQ(std::string(buffer.data(), got->length), fits);
  EXPECT_EQ(got->from, client_address);
}

TEST(UdpSocket, NothingIsSentWithoutAnAddress) {
  auto [fd, address] = loopback_socket();
  auto socket = UdpSocket::adopt(std::move(fd));
  ASSERT_TRUE(socket.has_value());
  // With no destination nothing goes out, so the later receive finds nothing.
  send_datagrams(**socket, {"lost"}, std::nullopt);
  std::array<char, kRecvBufferBytes> buffer{};
  EXPECT_EQ((*socket)->receive(buffer, 20).error(), ReceiveFailure::TimedOut);
}

TEST(UdpSocket, AdoptingANonSocketFailsAsNonblocking) {
  // A default UniqueSocket holds no socket; adopt fails at the step that sets non-blocking mode,
  // and the error names that step.
  const auto adopted = UdpSocket::adopt(UniqueSocket());
  ASSERT_FALSE(adopted.has_value());
  EXPECT_EQ(adopted.error().message(), "nonblocking");
}

TEST(PeerAddress, TextAndComparison) {
  EXPECT_EQ(ipv4_peer("192.0.2.1", 60001).to_text(), "192.0.2.1:60001");
  // An IPv6 address is written in brackets so that its colons are kept apart from the port's.
  EXPECT_EQ(ipv6_peer("2001:db8::1", 60001).to_text(), "[2001:db8::1]:60001");

  struct Case {
    PeerAddress a;
    PeerAddress b;
    bool same;
  };
  // Equal only when the family, address, port and every further argument given to ipv6_peer all
  // match; the IPv4 and IPv6 any-addresses differ because of family alone.
  const Case cases[] = {
      {ipv4_peer("10.0.0.1", 1), ipv4_peer("10.0.0.1", 1), true},
      {ipv4_peer("10.0.0.1", 1), ipv4_peer("10.0.0.1", 2), false},
      {ipv4_peer("10.0.0.1", 1), ipv4_peer("10.0.0.2", 1), false},
      {ipv4_peer("0.0.0.0", 1), ipv6_peer("::", 1), false},
      {ipv6_peer("::1", 1), ipv6_peer("::1", 1), true},
      {ipv6_peer("::1", 1, 5), ipv6_peer("::1", 1, 6), false},
      {ipv6_peer("fe80::1", 1, 0, 2), ipv6_peer("fe80::1", 1, 0, 3), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.same) << c.a.to_text() << " vs " << c.b.to_text();
  }
}

}  // namespace
}  // namespace quenlar
