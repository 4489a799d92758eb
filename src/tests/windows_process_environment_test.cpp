// The process environment on Windows: the system's UTF-16 environment read
// and written in UTF-8, names without regard to case, and a value that is
// not valid Unicode (a lone surrogate) counted as unset.

#include <gtest/gtest.h>

#include <algorithm>

#include "src/common/process_environment.hpp"
#include "src/common/windows_api.hpp"
#include "src/main/environment.hpp"

namespace quenlar {
namespace {

constexpr const char* kName = "QUENLAR_TEST_ENV_VALUE";

TEST(WindowsProcessEnvironment, ValuesInUtf8AndNamesWithoutRegardToCase) {
  // é and U+1F600, which takes two UTF-16 units.
  const std::string value = "\xC3\xA9 \xF0\x9F\x98\x80";
  set_process_env(kName, value);
  EXPECT_EQ(read_process_env(kName), value);
  EXPECT_EQ(read_process_env("quenlar_test_env_value"), value);
  const auto entries = process_environment_entries();
  EXPECT_NE(std::ranges::find(entries, std::string(kName) + "=" + value), entries.end());

  set_process_env(kName, "");
  EXPECT_EQ(read_process_env(kName), "");
  EXPECT_TRUE(process_env_present(kName));

  remove_process_env("Quenlar_Test_Env_Value");
  EXPECT_EQ(read_process_env(kName), std::nullopt);
  EXPECT_FALSE(process_env_present(kName));
}

TEST(WindowsProcessEnvironment, LoneSurrogateCountsAsUnset) {
  const wchar_t value[] = {L'#', static_cast<wchar_t>(0xD800), L'a', 0};
  ASSERT_TRUE(::SetEnvironmentVariableW(L"QUENLAR_TEST_ENV_VALUE", value));
  EXPECT_EQ(read_process_env(kName), std::nullopt);
  EXPECT_TRUE(process_env_present(kName));
  // The whole list still holds it, with U+FFFD where it breaks.
  const auto entries = process_environment_entries();
  EXPECT_NE(std::ranges::find(entries, std::string(kName) + "=#\xEF\xBF\xBD" "a"), entries.end());
  remove_process_env(kName);
}

}  // namespace
}  // namespace quenlar
