/*
 * Holds a copied socket address in a zeroed byte buffer and reads it back by memcpy into
 * sockaddr_in or sockaddr_in6, never by casting the buffer. to_text and operator== both pick their
 * IPv4 or IPv6 path from the stored family; any other family gets "?" or a plain byte comparison.
 */
#include "src/server/peer_address.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "src/common/system_sockets.hpp"

namespace quenlar {

// Ties kCapacity to the platform's sockaddr_storage, so the build fails where that size differs.
static_assert(sizeof(sockaddr_storage) == PeerAddress::kCapacity);

// A longer length is cut to kCapacity; bytes past the copied length stay zero.
PeerAddress::PeerAddress(const sockaddr* address, std::size_t length)
    : length_(std::min(length, kCapacity)) {
  std::memcpy(storage_.data(), address, length_);
}

int PeerAddress::family() const {
  decltype(sockaddr_storage::ss_family) family{};
  std::memcpy(&family, storage_.data() + offsetof(sockaddr_storage, ss_family), sizeof family);
  return family;
}

std::string PeerAddress::to_text() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (family() == AF_INET) {
    sockaddr_in v4{};
    std::memcpy(&v4, storage_.data(), sizeof(v4));
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof(text));
    // ntohs turns the network-order port into a host number: the bytes 0xEA 0x61 become 60001.
    return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
  }
  if (family() == AF_INET6) {
    sockaddr_in6 v6{};
    std::memcpy(&v6, storage_.data(), sizeof(v6));
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof(text));
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6.sin6_port));
  }
  return "?";
}

bool operator==(const PeerAddress& a, const PeerAddress& b) {
  if (a.family() != b.family()) return false;
  if (a.family() == AF_INET) {
    sockaddr_in x{};
    sockaddr_in y{};
    std::memcpy(&x, a.storage_.data(), sizeof(x));
    std::memcpy(&y, b.storage_.data(), sizeof(y));
    // Only port and address count, so differing sin_zero padding never makes two IPv4 addresses
    // unequal.
    return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
  }
  if (a.family() == AF_INET6) {
    sockaddr_in6 x{};
    sockaddr_in6 y{};
    std::memcpy(&x, a.storage_.data(), sizeof(x));
    std::memcpy(&y, b.storage_.data(), sizeof(y));
    return x.sin6_port == y.sin6_port && x.sin6_flowinfo == y.sin6_flowinfo &&
           x.sin6_scope_id == y.sin6_scope_id &&
           std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof(x.sin6_addr)) == 0;
  }
  // Two default-constructed addresses have length 0 and so compare equal.
  return a.length_ == b.length_ && std::memcmp(a.storage_.data(), b.storage_.data(), a.length_) == 0;
}

}  // namespace quenlar
