/*
 * Keeps the RFC 6298 round-trip estimate and derives the send interval and retransmission time-out
 * from it. It also turns millisecond clocks into 16-bit wire timestamps and back into round-trip
 * samples. Doubles go through saturating_to_u64 before clamping, so no out-of-range cast is made.
 */
#include "vivo-core/src/transport/timing.hpp"

#include <algorithm>
#include <cmath>

#include "vivo-core/src/crypto.hpp"

namespace quenlar {
namespace {

// 2^64 as a double: the first value past the unsigned 64-bit range.
constexpr double kTwoToThe64 = 18446744073709551616.0;

}  // namespace

RoundTrip next_round_trip(const std::optional<RoundTrip>& estimate, double sample) {
  // First sample: 80 gives srtt 80 and rttvar 40.
  if (!estimate) return RoundTrip{sample, sample / 2};
  RoundTrip next;
  // rttvar is computed against the old srtt. For example, old {100, 20} with sample 60 gives
  // rttvar 0.75*20 + 0.25*40 = 25 and srtt 87.5 + 7.5 = 95.
  next.rttvar = 0.75 * estimate->rttvar + 0.25 * std::fabs(estimate->srtt - sample);
  next.srtt = 0.875 * estimate->srtt + 0.125 * sample;
  return next;
}

std::uint64_t saturating_to_u64(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= kTwoToThe64) return UINT64_MAX;
  return static_cast<std::uint64_t>(value);
}

std::uint64_t send_interval(const std::optional<RoundTrip>& estimate) {
  if (!estimate) return kSendIntervalWithoutEstimate;
  const std::uint64_t half = saturating_to_u64(std::ceil(estimate->srtt / 2));
  return std::clamp(half, kMinSendInterval, kMaxSendInterval);
}

std::uint64_t retransmission_timeout(const std::optional<RoundTrip>& estimate) {
  if (!estimate) return kTimeoutWithoutEstimate;
  const std::uint64_t timeout = saturating_to_u64(estimate->srtt + 4 * estimate->rttvar);
  return std::clamp(timeout, kMinRetransmissionTimeout, kMaxRetransmissionTimeout);
}

std::optional<std::uint64_t> round_trip_sample(std::uint64_t now, std::uint16_t timestamp_reply) {
  if (timestamp_reply == kNoTimestamp) return std::nullopt;
  // Masking undoes the 16-bit wrap. Now 70 with reply 65,530 gives 76, while now 65,540 with reply
  // 10 gives 65,530, which is rejected as too old.
  const std::uint64_t sample = (now - timestamp_reply) & 0xFFFF;
  if (sample >= kMaxRoundTripSample) return std::nullopt;
  return sample;
}

std::uint16_t timestamp_reply_at(const std::optional<SavedTimestamp>& saved, std::uint64_t now) {
  if (!saved) return kNoTimestamp;
  // A clock that ran backwards counts as zero hold rather than wrapping.
  const std::uint64_t held = now > saved->arrived_at ? now - saved->arrived_at : 0;
  if (held > kMaxTimestampHold) return kNoTimestamp;
  return wire_timestamp(saved->timestamp + held);
}

}  // namespace quenlar
