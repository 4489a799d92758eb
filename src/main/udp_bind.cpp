/*
 * Binds the session's UDP socket by walking the port range and, for each port, every address the
 * host yields. A literal becomes one socket address directly; any other text goes to the given
 * resolver. The first socket that opens and binds is kept, and its port is read back with
 * getsockname, so port 0 reports the port the system chose. A failed lookup ends the whole search,
 * while socket and bind failures only move on to the next address or port.
 */
#include "src/main/udp_bind.hpp"

#include <vector>

#include "src/common/sockets.hpp"
#include "src/common/system_sockets.hpp"

namespace quenlar {
namespace {

// A literal address directly, anything else through the resolver.
Result<std::vector<PeerAddress>> resolve(const std::string& host, std::uint16_t port,
                                         const NameResolver& resolver) {
  sockaddr_in v4{};
  // IPv4 is tried first; "::1" fails it and is then parsed as IPv6.
  if (::inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    return std::vector{PeerAddress(reinterpret_cast<const sockaddr*>(&v4), sizeof(v4))};
  }
  sockaddr_in6 v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    return std::vector{PeerAddress(reinterpret_cast<const sockaddr*>(&v6), sizeof(v6))};
  }
  return resolver(host, port);
}

UniqueSocket try_bind(const PeerAddress& address) {
  UniqueSocket socket = open_udp_socket(address.data()->sa_family);
  // An empty socket tells the caller to try the next candidate.
  if (!socket) return {};
  if (::bind(socket.get(), address.data(), static_cast<socklen_t>(address.size())) != 0) return {};
  return socket;
}

Result<std::uint16_t> bound_port(NativeSocket socket) {
  sockaddr_storage storage{};
  socklen_t length = sizeof(storage);
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    return fail(last_socket_error());
  }
  // The family decides which structure the port is read from.
  if (storage.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
}

}  // namespace

Result<std::vector<PeerAddress>> resolve_with_system(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); code != 0) {
    return fail(resolver_error(code));
  }
  std::vector<PeerAddress> addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    // Entries too long for a PeerAddress are skipped. An empty list means no bind for this port,
    // not an error.
    if (entry->ai_addrlen > PeerAddress::kCapacity) continue;
    addresses.emplace_back(entry->ai_addr, entry->ai_addrlen);
  }
  ::freeaddrinfo(found);
  return addresses;
}

std::string_view strip_brackets(std::string_view address) {
  // Only a pair at both ends is removed: "[::1" stays as it is, and "[]" becomes empty.
  if (address.size() > 1 && address.front() == '[' && address.back() == ']') {
    return address.substr(1, address.size() - 2);
  }
  return address;
}

Result<BoundSocket> bind_udp_socket(std::string_view address, std::uint16_t port_low,
                                    std::uint16_t port_high, const NameResolver& resolver) {
  const std::string host(strip_brackets(address));
  // A wider counter, so a range that ends at 65535 stops instead of wrapping.
  for (std::uint32_t port = port_low; port <= port_high; ++port) {
    // The port is given as a number, so a failed lookup is the host's: every
    // further port would fail the same way (and, with a resolver that does
    // not answer, wait for its time-out each time).
    const auto candidates = resolve(host, static_cast<std::uint16_t>(port), resolver);
    if (!candidates) {
      return fail(Error(candidates.error())
                      .context("cannot resolve bind address " + std::string(address)));
    }
    for (const auto& candidate : *candidates) {
      UniqueSocket socket = try_bind(candidate);
      if (!socket) continue;
      const auto real_port = bound_port(socket.get());
      // A bound socket whose port cannot be read ends the search instead of trying the next
      // candidate.
      if (!real_port) return fail(real_port.error());
      return BoundSocket{std::move(socket), *real_port};
    }
  }
  return fail("no free UDP port on " + std::string(address) + " in " +
              std::to_string(port_low) + ":" + std::to_string(port_high));
}

}  // namespace quenlar
