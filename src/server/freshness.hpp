#pragma once
// The freshness check of incoming datagrams: only a datagram that opens, comes
// from the client's side and carries a sequence number above every one
// accepted before may move the client's address and count as a sign of life.

#include <cstdint>
#include <optional>
#include <string_view>

#include "src/common/error.hpp"
#include "vivo-core/src/crypto.hpp"

namespace quenlar {

struct FreshnessGuard {
  std::optional<std::uint64_t> last_seq;  // of the last fresh datagram; only rises
  Session session;                        // its own, made from the session key text
};

// "bad key: " and the variant's name, with no cause.
Error bad_key_error(DecryptError error);

// A guard with no sequence number yet, or the key error.
Result<FreshnessGuard> session_from_key(std::string_view key_text);

// Whether the datagram is fresh; a fresh one raises last_seq. The opened
// payload is dropped: the transport opens the datagram itself.
bool accept_datagram(FreshnessGuard& guard, std::string_view datagram);

}  // namespace quenlar
