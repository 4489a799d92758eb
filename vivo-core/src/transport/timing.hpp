#pragma once
// The round-trip estimate (RFC 6298 constants) and the durations derived from
// it, plus the 16-bit wire timestamps. All times are milliseconds.

#include <cstdint>
#include <optional>

namespace quenlar {

struct RoundTrip {
  double srtt = 0;    // smoothed round-trip time
  double rttvar = 0;  // its variation

  friend bool operator==(const RoundTrip&, const RoundTrip&) = default;
};

// Replies older than this are too stale to measure the round trip by.
inline constexpr std::uint64_t kMaxRoundTripSample = 5000;

inline constexpr std::uint64_t kSendIntervalWithoutEstimate = 20;
inline constexpr std::uint64_t kMinSendInterval = 20;
inline constexpr std::uint64_t kMaxSendInterval = 250;
inline constexpr std::uint64_t kTimeoutWithoutEstimate = 1000;
inline constexpr std::uint64_t kMinRetransmissionTimeout = 100;
inline constexpr std::uint64_t kMaxRetransmissionTimeout = 1000;

// The estimate after one more sample: the first sets srtt = R and rttvar = R/2;
// later ones blend with gains 1/4 (variation, against the old srtt) and 1/8.
RoundTrip next_round_trip(const std::optional<RoundTrip>& estimate, double sample);

// ceil(srtt / 2) within [20, 250]; 20 without an estimate.
std::uint64_t send_interval(const std::optional<RoundTrip>& estimate);

// srtt + 4 * rttvar, fraction dropped, within [100, 1000]; 1000 without an estimate.
std::uint64_t retransmission_timeout(const std::optional<RoundTrip>& estimate);

// The double as an unsigned integer, fraction dropped: NaN and negative values
// give 0 and values past the range give the largest one, never an undefined cast.
std::uint64_t saturating_to_u64(double value);

// Milliseconds modulo 65,536, as they stand on the wire.
constexpr std::uint16_t wire_timestamp(std::uint64_t ms) {
  return static_cast<std::uint16_t>(ms & 0xFFFF);
}

// The round trip that a timestamp reply measures at now, when it is recent enough.
std::optional<std::uint64_t> round_trip_sample(std::uint64_t now, std::uint16_t timestamp_reply);

struct SavedTimestamp {
  std::uint16_t timestamp = 0;  // the peer's clock in its newest datagram
  std::uint64_t arrived_at = 0;
};

// A saved timestamp is echoed, advanced by the time it was held, for this long.
inline constexpr std::uint64_t kMaxTimestampHold = 999;

// The timestamp_reply of a send at now: the saved timestamp advanced by the time
// since it arrived, or 0xFFFF when there is none or it was held too long.
std::uint16_t timestamp_reply_at(const std::optional<SavedTimestamp>& saved, std::uint64_t now);

}  // namespace quenlar
