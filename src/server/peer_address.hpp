#pragma once
// The client's UDP address: IPv4 or IPv6, compared the way roaming needs it.

#include <array>
#include <cstddef>
#include <string>

struct sockaddr;

namespace quenlar {

class PeerAddress {
 public:
  // Room for any socket address: the size of the system's sockaddr_storage.
  static constexpr std::size_t kCapacity = 128;

  PeerAddress() = default;
  // Copies a socket address of at most kCapacity bytes.
  PeerAddress(const sockaddr* address, std::size_t length);

  const sockaddr* data() const { return reinterpret_cast<const sockaddr*>(storage_.data()); }
  std::size_t size() const { return length_; }

  // "192.0.2.1:60001" or "[2001:db8::1]:60001"; "?" for another family.
  std::string to_text() const;

  // Same family, address and port; for IPv6 also the same flow label and scope.
  friend bool operator==(const PeerAddress& a, const PeerAddress& b);

 private:
  int family() const;

  alignas(8) std::array<unsigned char, kCapacity> storage_{};
  std::size_t length_ = 0;
};

}  // namespace quenlar
