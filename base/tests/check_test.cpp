// A failed internal check reports itself and ends the process with status 101
// (a build for fuzzing aborts instead, and runs no tests).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/src/check.hpp"

namespace quenlar {
namespace {

TEST(InternalCheck, FailureEndsWithStatus101) {
  const std::string report = std::string("quenlar: internal check failed: rows in step (") + __FILE__ + ":" +
                             std::to_string(__LINE__ + 1) + ")";
  EXPECT_EXIT(check(false, "rows in step"), ::testing::ExitedWithCode(kFailedCheckStatus),
              ::testing::HasSubstr(report));
}

}  // namespace
}  // namespace quenlar
