// A failed internal check reports itself and ends the process with status 101
// (a build for fuzzing aborts instead, and runs no tests).

#include <gtest/gtest.h>

#include "base/src/check.hpp"

namespace quenlar {
namespace {

TEST(InternalCheck, FailureEndsWithStatus101) {
  EXPECT_EXIT(check(false, "rows in step"), ::testing::ExitedWithCode(kFailedCheckStatus),
              "quenlar: internal check failed: rows in step \\(.*check_test.cpp:[0-9]+\\)");
}

}  // namespace
}  // namespace quenlar
