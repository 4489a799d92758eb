#pragma once
// Whether the session's client counts as attached: heard from lately.

#include <cstdint>

#include "src/server/clock.hpp"
#include "src/server/session_io.hpp"

namespace quenlar {

// A client heard within this long counts as attached; after it, the session
// counts as detached (for `list`, `attach`, `kill --detached`, the notice
// and the login record).
inline constexpr std::int64_t kAttachedWithinSeconds = 10;

// The client counts as attached while it was heard within the last 10 s.
constexpr bool client_attached(const ClientLink& link, Instant now) {
  return link.remote && now >= link.last_fresh &&
         now - link.last_fresh < seconds(kAttachedWithinSeconds);
}

}  // namespace quenlar
