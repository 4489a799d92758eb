// The shell's base environment from the registry, live: values written to
// the system's and the user's environment keys after the test started (wine
// lays the registry over every process's environment at its start, so only
// later values show what the server adds), then put back as they were.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "src/common/process_environment.hpp"
#include "src/common/windows_api.hpp"
#include "src/common/windows_text.hpp"
#include "src/pty/shell_environment.hpp"
#include "src/tests/windows_pty_test_support.hpp"

namespace quenlar {
namespace {

using namespace pty_testing;

constexpr const wchar_t* kSystemKey = L"System\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const wchar_t* kUserKey = L"Environment";

// One registry value set for the test's length, then given back its old
// type and data, or taken out when there was none.
class ScopedRegistryValue {
 public:
  ScopedRegistryValue(HKEY root, const wchar_t* key, const std::string& name, DWORD type,
                      const std::string& data)
      : name_(to_wide(name)) {
    ok_ = ::RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                            &key_, nullptr) == ERROR_SUCCESS;
    if (!ok_) return;
    DWORD size = 0;
    if (::RegQueryValueExW(key_, name_.c_str(), nullptr, &old_type_, nullptr, &size) ==
        ERROR_SUCCESS) {
      old_.emplace(size, '\0');
      ::RegQueryValueExW(key_, name_.c_str(), nullptr, &old_type_,
                         reinterpret_cast<BYTE*>(old_->data()), &size);
    }
    ok_ = set(type, to_wide(data));
  }
  ~ScopedRegistryValue() {
    if (key_ == nullptr) return;
    if (old_) {
      ::RegSetValueExW(key_, name_.c_str(), 0, old_type_, reinterpret_cast<const BYTE*>(old_->data()),
                       static_cast<DWORD>(old_->size()));
    } else {
      ::RegDeleteValueW(key_, name_.c_str());
    }
    ::RegCloseKey(key_);
  }
  ScopedRegistryValue(const ScopedRegistryValue&) = delete;
  ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;

  bool ok() const { return ok_; }

 private:
  bool set(DWORD type, const std::wstring& data) {
    return ::RegSetValueExW(key_, name_.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                            static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }

  std::wstring name_;
  HKEY key_ = nullptr;
  bool ok_ = false;
  DWORD old_type_ = 0;
  std::optional<std::string> old_;  // the old data's bytes
};

// One test, as the values it writes are the machine's for its length.
TEST(WindowsPtyRegistry, SystemThenUserValuesOverTheProcessEnvironment) {
  const std::string prefix = "QUENLAR_TEST_" + std::to_string(::GetCurrentProcessId()) + "_";
  const std::string user_path = "C:\\quenlar-test-" + std::to_string(::GetCurrentProcessId());
  const std::string own_username = process_env_value("USERNAME").value_or("");
  const ScopedRegistryValue values[] = {
      {HKEY_LOCAL_MACHINE, kSystemKey, prefix + "SYSTEM", REG_SZ, "system"},
      {HKEY_LOCAL_MACHINE, kSystemKey, prefix + "BOTH", REG_SZ, "system"},
      {HKEY_LOCAL_MACHINE, kSystemKey, prefix + "EXPAND", REG_EXPAND_SZ, "%" + prefix + "SYSTEM%-x"},
      {HKEY_LOCAL_MACHINE, kSystemKey, prefix + "PLAIN", REG_SZ, "%" + prefix + "SYSTEM%"},
      {HKEY_LOCAL_MACHINE, kSystemKey, "USERNAME", REG_SZ, "quenlar-test-system"},
      {HKEY_CURRENT_USER, kUserKey, prefix + "BOTH", REG_SZ, "user"},
      {HKEY_CURRENT_USER, kUserKey, prefix + "USER", REG_EXPAND_SZ, "%" + prefix + "BOTH%!"},
      {HKEY_CURRENT_USER, kUserKey, "PATH", REG_SZ, user_path},
  };
  for (const ScopedRegistryValue& value : values) ASSERT_TRUE(value.ok());

  const EnvPairs base = base_environment();
  struct Case {
    std::string name;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {prefix + "SYSTEM", "system"},
      {prefix + "BOTH", "user"},
      {prefix + "EXPAND", "system-x"},
      {prefix + "PLAIN", "%" + prefix + "SYSTEM%"},
      {prefix + "USER", "user!"},
      {"USERNAME", own_username.empty() ? std::nullopt : std::optional(own_username)},
  };
  for (const Case& c : cases) EXPECT_EQ(env_value(base, c.name), c.expected) << c.name;
  const std::string path = env_value(base, "PATH").value_or("");
  EXPECT_TRUE(path.ends_with(";" + user_path)) << path;
  EXPECT_NE(path, ";" + user_path);  // the system's PATH comes first

  // And the shell is started with it.
  auto pty = spawn_console();
  ASSERT_TRUE(pty);
  ASSERT_NE(read_until_text(*pty, kConsoleReady).bytes.find(kConsoleReady), std::string::npos);
  EXPECT_EQ(env_answer(*pty, prefix + "BOTH"), prefix + "BOTH=user");
  EXPECT_EQ(env_answer(*pty, prefix + "EXPAND"), prefix + "EXPAND=system-x");
}

}  // namespace
}  // namespace quenlar
