#pragma once
// Values of the prefix's registry that a test adds, with wine's reg.exe,
// and takes away again when it leaves. The keys of the shell's base
// environment: the system's and the user's.

#include <string>
#include <utility>

#include "tests/e2e_windows/wine_server.hpp"

namespace quenlar::e2e {

inline constexpr const char* kSystemEnvironmentKey =
    R"(HKLM\System\CurrentControlSet\Control\Session Manager\Environment)";
inline constexpr const char* kUserEnvironmentKey = R"(HKCU\Environment)";

class RegistryValue {
 public:
  // `type` is REG_SZ or REG_EXPAND_SZ.
  RegistryValue(std::string key, std::string name, const std::string& data,
                const std::string& type = "REG_SZ")
      : key_(std::move(key)), name_(std::move(name)) {
    const Finished run = run_under_wine("reg", {"add", key_, "/v", name_, "/t", type, "/d", data, "/f"});
    added_ = run.status == 0;
    error_ = run.err;
  }
  ~RegistryValue() {
    if (added_) run_under_wine("reg", {"delete", key_, "/v", name_, "/f"});
  }
  RegistryValue(const RegistryValue&) = delete;
  RegistryValue& operator=(const RegistryValue&) = delete;

  bool added() const { return added_; }
  // reg's standard error when it failed.
  const std::string& error() const { return error_; }

 private:
  std::string key_;
  std::string name_;
  bool added_ = false;
  std::string error_;
};

}  // namespace quenlar::e2e
