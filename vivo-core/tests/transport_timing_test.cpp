/*
 * Table-driven checks of the transport timing helpers: the send interval and retransmission
 * timeout taken from an optional round-trip estimate, saturating double-to-u64 conversion,
 * round-trip smoothing and sampling, and the 16-bit timestamps that are echoed back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "vivo-core/src/crypto.hpp"
#include "vivo-core/src/transport/timing.hpp"

namespace quenlar {
namespace {

// The rows fix the interval as srtt halved and rounded, held to 20 to 250 ms. They fix the timeout
// as srtt plus four rttvar, rounded, held to 100 to 1000. For example, {199.5, 0.2} gives 99.75 to
// 100 and 200.3 to 200, and no estimate gives 20 and 1000.
TEST(TransportTiming, IntervalAndTimeoutFollowTheEstimate) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    std::optional<RoundTrip> estimate;
    std::uint64_t interval;
    std::uint64_t timeout;
  };
  const Case cases[] = {
      {std::nullopt, 20, 1000},
      {RoundTrip{100, 50}, 50, 300},
      {RoundTrip{41.2, 0}, 21, 100},
      {RoundTrip{10, 0}, 20, 100},
      {RoundTrip{600, 0}, 250, 600},
      {RoundTrip{30, 10}, 20, 100},
      {RoundTrip{900, 100}, 250, 1000},
      {RoundTrip{199.5, 0.2}, 100, 200},
      // Values no sample can produce still saturate instead of reaching a bad cast.
      {RoundTrip{kNaN, kNaN}, 20, 100},
      {RoundTrip{-50, -10}, 20, 100},
      {RoundTrip{kInf, 0}, 250, 1000},
      {RoundTrip{1e300, 1e300}, 250, 1000},
      {RoundTrip{-kInf, kInf}, 20, 100},  // -inf + inf is NaN
  };
  for (const Case& c : cases) {
    const double srtt = c.estimate ? c.estimate->srtt : 0;
    EXPECT_EQ(send_interval(c.estimate), c.interval) << srtt;
    EXPECT_EQ(retransmission_timeout(c.estimate), c.timeout) << srtt;
  }
}

// Values below the top truncate toward zero, so 1.5 gives 1. NaN and negatives give 0, and 2^64
// and above give UINT64_MAX. The literal 9007199254740993.0 cannot be represented and becomes 2^53
// before the call.
TEST(TransportTiming, DoublesSaturateToUnsigned) {
  const std::pair<double, std::uint64_t> cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {-1, 0},
      {-0.0, 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {0.9, 0},
      {1.5, 1},
      {9007199254740993.0, 9007199254740992},
      {9223372036854775808.0, 9223372036854775808u},
      {18446744073709551616.0, UINT64_MAX},
      {1e30, UINT64_MAX},
      {std::numeric_limits<double>::infinity(), UINT64_MAX},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(saturating_to_u64(value), expected) << value;
  }
}

TEST(TransportTiming, RoundTripSamples) {
  // A first sample sets srtt to the sample and rttvar to half of it. Later, srtt moves an eighth
  // of the way toward the sample: 100 + 100/8 = 112.5. rttvar moves a quarter of the way toward
  // the gap: 50 + (100 - 50)/4 = 62.5.
  EXPECT_EQ(next_round_trip(std::nullopt, 80), (RoundTrip{80, 40}));
  EXPECT_EQ(next_round_trip(RoundTrip{100, 50}, 200), (RoundTrip{112.5, 62.5}));
  // The variation is taken against the old srtt.
  EXPECT_EQ(next_round_trip(RoundTrip{100, 0}, 100), (RoundTrip{100, 0}));

  struct Case {
    std::uint64_t now;
    std::uint16_t reply;
    std::optional<std::uint64_t> sample;
  };
  // A sample is now minus the echoed value modulo 65,536, so 3 - 65533 wraps to 6. Ages of 5,000
  // ms or more give no sample.
  const Case cases[] = {
      {3, 65533, 6},                    // wraps
      {65536 * 7 + 3, 65533, 6},        // only now modulo 65,536 counts
      {1000, 1000, 0},
      {10000, 10000 - 4999, 4999},
      {10000, 10000 - 5000, std::nullopt},  // too stale to measure
      {10000, 10001, std::nullopt},         // "from the future": 65,535 ms old
      {10000, kNoTimestamp, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(round_trip_sample(c.now, c.reply), c.sample) << c.now << " " << c.reply;
  }
}

// The rows read the saved pair as reply 65000 taken at time 1000. The reply grows by the elapsed
// time and wraps at 65,536, so 1600 gives 65600 - 65536 = 64. It stays put for a now before the
// save and becomes kNoTimestamp from 1000 ms on.
TEST(TransportTiming, TimestampReplyAdvancesForUpTo999Ms) {
  const SavedTimestamp saved{65000, 1000};
  struct Case {
    std::uint64_t now;
    std::uint16_t reply;
  };
  const Case cases[] = {
      {1000, 65000}, {1600, 64}, {1999, 463}, {2000, kNoTimestamp}, {999, 65000},
  };
  for (const Case& c : cases) EXPECT_EQ(timestamp_reply_at(saved, c.now), c.reply) << c.now;
  EXPECT_EQ(timestamp_reply_at(std::nullopt, 5), kNoTimestamp);
  // Only the low 16 bits of a time are sent.
  EXPECT_EQ(wire_timestamp(65536 + 17), 17);
}

}  // namespace
}  // namespace quenlar
