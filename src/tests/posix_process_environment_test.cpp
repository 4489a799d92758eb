// The process environment on POSIX: values are bytes, and one that is not
// UTF-8 counts as unset.

#include <gtest/gtest.h>

#include "src/common/process_environment.hpp"
#include "src/main/environment.hpp"

namespace quenlar {
namespace {

TEST(ProcessEnvironment, ValueThatIsNotUtf8CountsAsUnset) {
  set_process_env("QUENLAR_TEST_ENV_VALUE", "#ff8000\xFF");
  EXPECT_EQ(read_process_env("QUENLAR_TEST_ENV_VALUE"), std::nullopt);
  EXPECT_TRUE(process_env_present("QUENLAR_TEST_ENV_VALUE"));
  set_process_env("QUENLAR_TEST_ENV_VALUE", "\xC3\xA9");
  EXPECT_EQ(read_process_env("QUENLAR_TEST_ENV_VALUE"), "\xC3\xA9");
  remove_process_env("QUENLAR_TEST_ENV_VALUE");
  EXPECT_EQ(read_process_env("QUENLAR_TEST_ENV_VALUE"), std::nullopt);
  EXPECT_FALSE(process_env_present("QUENLAR_TEST_ENV_VALUE"));
}

}  // namespace
}  // namespace quenlar
