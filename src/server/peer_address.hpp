#pragma once
// The client's UDP address: IPv4 or IPv6, compared the way roaming needs it.

#include <sys/socket.h>

#include <string>

namespace quenlar {

class PeerAddress {
 public:
  PeerAddress() = default;
  // Copies a socket address of at most sizeof(sockaddr_storage) bytes.
  PeerAddress(const sockaddr* address, socklen_t length);

  const sockaddr* data() const { return reinterpret_cast<const sockaddr*>(&storage_); }
  socklen_t size() const { return length_; }
  sa_family_t family() const { return storage_.ss_family; }

  // "192.0.2.1:60001" or "[2001:db8::1]:60001"; "?" for another family.
  std::string to_text() const;

  // Same family, address and port; for IPv6 also the same flow label and scope.
  friend bool operator==(const PeerAddress& a, const PeerAddress& b);

 private:
  sockaddr_storage storage_{};
  socklen_t length_ = 0;
};

}  // namespace quenlar
