#pragma once
// The session's time-outs: the network time-out and the SIGUSR1 idle rule
// from the environment (whole seconds), and the no-client rule.

#include <cstdint>
#include <optional>
#include <string_view>

#include "src/main/environment.hpp"
#include "src/server/clock.hpp"

namespace quenlar {

// A session that no client state reaches within this ends.
inline constexpr Micros kNoClientLimit = seconds(60);

// Whole seconds: white space around the number is ignored, one leading "+"
// is allowed; a number above 2^64 - 1 counts as 2^64 - 1 (asking for more
// than can be counted is asking for the longest wait); unset, not a plain
// decimal, or 0 give none.
std::optional<std::uint64_t> parse_timeout_seconds(std::optional<std::string_view> value);

// The variable read and parsed as above.
std::optional<std::uint64_t> env_timeout(std::string_view name,
                                         const EnvReader& env = read_process_env);

// Seconds as a span of microseconds; a value too large to count in
// microseconds becomes the longest span rather than wrapping into a short one.
constexpr Micros timeout_span(std::uint64_t whole_seconds) {
  constexpr std::uint64_t kMicrosPerSecond = 1000 * 1000;
  return whole_seconds > UINT64_MAX / kMicrosPerSecond ? UINT64_MAX
                                                       : whole_seconds * kMicrosPerSecond;
}

// The client has been silent strictly longer than the network time-out.
constexpr bool network_timed_out(std::optional<std::uint64_t> timeout_seconds, Instant last_fresh,
                                 Instant now) {
  return timeout_seconds && *timeout_seconds != 0 && now > last_fresh &&
         now - last_fresh > timeout_span(*timeout_seconds);
}

// SIGUSR1 ends the session when no idle time is set, or when the client has
// been silent at least that long.
constexpr bool signal_ends_session(std::optional<std::uint64_t> timeout_seconds,
                                   Instant last_fresh, Instant now) {
  if (!timeout_seconds || *timeout_seconds == 0) return true;
  return now >= last_fresh && now - last_fresh >= timeout_span(*timeout_seconds);
}

// No client state has been accepted within a minute of the start.
constexpr bool no_client_timed_out(std::uint64_t remote_num, Instant start, Instant now) {
  return remote_num == 0 && now >= start && now - start >= kNoClientLimit;
}

}  // namespace quenlar
