#include "src/main/udp_bind.hpp"

#include <cstring>
#include <vector>

#include "src/common/sockets.hpp"
#include "src/common/system_sockets.hpp"

namespace quenlar {
namespace {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  int family() const { return storage.ss_family; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// A literal address is used directly; any other text goes to the resolver,
// again for every port, as a name may resolve differently over time.
Result<std::vector<SocketAddress>> resolve(const std::string& host, std::uint16_t port) {
  SocketAddress literal;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&literal.storage);
  if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    literal.length = sizeof(sockaddr_in);
    return std::vector{literal};
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&literal.storage);
  if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    literal.length = sizeof(sockaddr_in6);
    return std::vector{literal};
  }

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); code != 0) {
    return fail(resolver_error(code));
  }
  std::vector<SocketAddress> addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address;
    std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
    address.length = static_cast<socklen_t>(entry->ai_addrlen);
    addresses.push_back(address);
  }
  ::freeaddrinfo(found);
  return addresses;
}

UniqueSocket try_bind(const SocketAddress& address) {
  UniqueSocket socket = open_udp_socket(address.family());
  if (!socket) return {};
  if (::bind(socket.get(), address.get(), address.length) != 0) return {};
  return socket;
}

Result<std::uint16_t> bound_port(NativeSocket socket) {
  sockaddr_storage storage{};
  socklen_t length = sizeof(storage);
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    return fail(last_socket_error());
  }
  if (storage.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
}

}  // namespace

std::string_view strip_brackets(std::string_view address) {
  if (address.size() > 1 && address.front() == '[' && address.back() == ']') {
    return address.substr(1, address.size() - 2);
  }
  return address;
}

Result<BoundSocket> bind_udp_socket(std::string_view address, std::uint16_t port_low,
                                    std::uint16_t port_high) {
  const std::string host(strip_brackets(address));
  // A wider counter, so a range that ends at 65535 stops instead of wrapping.
  for (std::uint32_t port = port_low; port <= port_high; ++port) {
    // The port is given as a number, so a failed lookup is the host's: every
    // further port would fail the same way (and, with a resolver that does
    // not answer, wait for its time-out each time).
    const auto candidates = resolve(host, static_cast<std::uint16_t>(port));
    if (!candidates) {
      return fail(Error(candidates.error())
                      .context("cannot resolve bind address " + std::string(address)));
    }
    for (const auto& candidate : *candidates) {
      UniqueSocket socket = try_bind(candidate);
      if (!socket) continue;
      const auto real_port = bound_port(socket.get());
      if (!real_port) return fail(real_port.error());
      return BoundSocket{std::move(socket), *real_port};
    }
  }
  return fail("no free UDP port on " + std::string(address) + " in " +
              std::to_string(port_low) + ":" + std::to_string(port_high));
}

}  // namespace quenlar
