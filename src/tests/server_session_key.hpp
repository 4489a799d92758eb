#pragma once
// Test support for the session server: the test session key in the text form
// the server is started with, and a client instruction sealed as one datagram.

#include <cstdint>
#include <string>
#include <string_view>

#include "vivo-core/src/base64.hpp"
#include "vivo-core/tests/transport_harness.hpp"

namespace quenlar::testing {

inline std::string test_key_text() {
  const SessionKey key = test_key();
  return base64_encode_unpadded(
      std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

// The instruction as the client seals it, with sequence number and id `seq`;
// tests keep instructions small enough to fit one datagram.
inline std::string client_datagram(const Instruction& instruction, std::uint64_t seq) {
  return client_datagrams(instruction, ClientSend{seq, seq}).front();
}

}  // namespace quenlar::testing
