/*
 * Opens each datagram with the guard's own session and accepts it only when it comes from the
 * client and its sequence number is above the last one accepted.
 */
#include "src/server/freshness.hpp"

#include <string>

namespace quenlar {

Error bad_key_error(DecryptError error) {
  return Error("bad key: " + std::string(variant_name(error)));
}

Result<FreshnessGuard> session_from_key(std::string_view key_text) {
  auto session = Session::from_base64_key(key_text);
  if (!session) return fail(bad_key_error(session.error()));
  return FreshnessGuard{std::nullopt, std::move(*session)};
}

bool accept_datagram(FreshnessGuard& guard, std::string_view datagram) {
  const auto packet = guard.session.decrypt(datagram);
  if (!packet) return false;
  if (packet->direction != Direction::FromClient) return false;
  // An equal number is refused too: after 7 is accepted, another 7 or a 5 is rejected. The first
  // datagram to open sets the baseline.
  if (guard.last_seq && packet->seq <= *guard.last_seq) return false;
  guard.last_seq = packet->seq;
  return true;
}

}  // namespace quenlar
