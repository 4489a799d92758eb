// The session's time-outs: the environment values, saturation of huge ones,
// the network time-out, the SIGUSR1 idle rule and the no-client rule.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "src/server/timeouts.hpp"

namespace quenlar {
namespace {

TEST(EnvTimeout, WholeSecondsOrNone) {
  struct Case {
    std::optional<std::string> value;
    std::optional<std::uint64_t> seconds;
  };
  // Accepted: white space around the number, including Unicode spaces, and at most one leading
  // plus. Zero counts as no time-out.
  const Case cases[] = {
      {"30", 30},
      {"  30\t", 30},
      {"\u00a030\u3000", 30},  // Unicode white space
      {"+30", 30},
      {"18446744073709551615", UINT64_MAX},
      {std::nullopt, std::nullopt},
      {"30s", std::nullopt},
      {"-30", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"0", std::nullopt},
      {"3.5", std::nullopt},
      {"++3", std::nullopt},
      // Too large to count: the longest wait, never "no time-out".
      {"100000000000000000000", UINT64_MAX},  // 21 digits
      {" 99999999999999999999 ", UINT64_MAX},
      {"99999999999999999999s", std::nullopt},
  };
  for (const Case& c : cases) {
    // The reader answers only for this one variable; a lookup of any other name finds it unset.
    const EnvReader env = [&](std::string_view name) -> std::optional<std::string> {
      if (name != "VIVO_SERVER_NETWORK_TMOUT") return std::nullopt;
      return c.value;
    };
    EXPECT_EQ(env_timeout("VIVO_SERVER_NETWORK_TMOUT", env), c.seconds)
        << c.value.value_or("(unset)");
  }
}

TEST(NetworkTimeout, StrictlyLongerThanTheSilenceAndNeverInstantForHugeValues) {
  const Instant last = seconds(100);
  struct Case {
    std::optional<std::uint64_t> timeout;
    Instant now;
    bool timed_out;
  };
  // The time-out fires only after the silence is over: at exactly last + 5 s it has not fired, one
  // unit later it has. An unset or zero time-out never fires, nor does a clock that stands behind
  // the last datagram.
  const Case cases[] = {
      {5, last + seconds(5), false},
      {5, last + seconds(5) + 1, true},
      {std::nullopt, last + seconds(100000), false},
      {0, last + seconds(100000), false},
      {UINT64_MAX, UINT64_MAX, false},
      {UINT64_MAX / 1000, UINT64_MAX, false},  // would wrap if counted in microseconds
      {18446744073709, UINT64_MAX, false},     // just below where microseconds overflow
      {5, last - 1, false},                    // a clock behind the last datagram
  };
  for (const Case& c : cases) {
    EXPECT_EQ(network_timed_out(c.timeout, last, c.now), c.timed_out)
        << c.timeout.value_or(0) << " at " << c.now;
  }
  // A span of UINT64_MAX seconds saturates at the largest instant instead of wrapping, while 7 s
  // converts normally.
  EXPECT_EQ(timeout_span(UINT64_MAX), UINT64_MAX);
  EXPECT_EQ(timeout_span(7), seconds(7));
}

// Unlike the network rule, this one ends the session at exactly last + span. An unset or zero span
// ends it at once.
TEST(SignalIdleRule, EndsWhenUnsetOrSilentLongEnough) {
  const Instant last = seconds(100);
  EXPECT_TRUE(signal_ends_session(std::nullopt, last, last));
  EXPECT_TRUE(signal_ends_session(0, last, last));
  EXPECT_FALSE(signal_ends_session(10, last, last + seconds(10) - 1));
  EXPECT_TRUE(signal_ends_session(10, last, last + seconds(10)));
  // With the saturated span, even the latest instant the clock can show is not long enough.
  EXPECT_FALSE(signal_ends_session(UINT64_MAX, last, UINT64_MAX));
}

TEST(NoClientRule, SixtySecondsWithoutAClientState) {
  const Instant start = seconds(5);
  // With a first argument of 0 the rule fires at exactly start + 60 s and not one unit sooner;
  // with 1 it has not fired even ten minutes on.
  EXPECT_FALSE(no_client_timed_out(0, start, start + seconds(60) - 1));
  EXPECT_TRUE(no_client_timed_out(0, start, start + seconds(60)));
  EXPECT_FALSE(no_client_timed_out(1, start, start + seconds(600)));
}

}  // namespace
}  // namespace quenlar
