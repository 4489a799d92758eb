// On Windows a shell's environment starts as a new logon's would: the
// process environment with the registry's system and user environment laid
// over it (registry_environment.hpp has the rules).
#include <vector>

#include "src/common/process_environment.hpp"
#include "src/common/windows_api.hpp"
#include "src/common/windows_text.hpp"
#include "src/pty/registry_environment.hpp"
#include "src/pty/shell_environment.hpp"

namespace quenlar {
namespace {

constexpr const wchar_t* kSystemEnvironmentKey =
    L"System\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const wchar_t* kUserEnvironmentKey = L"Environment";

// A name can begin with "=" (the current folders of the drives, "=C:"), so
// the entry's "=" is the first one after its first character.
EnvPairs process_pairs() {
  EnvPairs env;
  for (const std::string& entry : process_environment_entries()) {
    const auto equals = entry.find('=', 1);
    if (equals == std::string::npos) continue;
    env.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
  }
  return env;
}

class RegistryKey {
 public:
  RegistryKey(HKEY root, const wchar_t* path) {
    if (::RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~RegistryKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Its string values, in the registry's order; values of other types, and
  // a key that cannot be read, give nothing.
  std::vector<RegistryValue> string_values() const {
    std::vector<RegistryValue> values;
    if (key_ == nullptr) return values;
    DWORD name_max = 0;
    DWORD data_max = 0;
    if (::RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &name_max, &data_max, nullptr, nullptr) != ERROR_SUCCESS) {
      return values;
    }
    std::vector<wchar_t> name(name_max + 1);
    std::vector<BYTE> data(data_max + sizeof(wchar_t));
    for (DWORD index = 0;;) {
      DWORD name_length = static_cast<DWORD>(name.size());
      DWORD data_length = static_cast<DWORD>(data.size());
      DWORD type = 0;
      const LSTATUS status = ::RegEnumValueW(key_, index, name.data(), &name_length, nullptr,
                                             &type, data.data(), &data_length);
      if (status == ERROR_MORE_DATA) {
        // Grown since it was measured: this value again, with more room.
        name.resize(name.size() * 2);
        data.resize(data.size() * 2);
        continue;
      }
      if (status != ERROR_SUCCESS) break;
      ++index;
      if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
      std::wstring_view text(reinterpret_cast<const wchar_t*>(data.data()),
                             data_length / sizeof(wchar_t));
      if (const auto nul = text.find(L'\0'); nul != std::wstring_view::npos) {
        text = text.substr(0, nul);
      }
      values.push_back(RegistryValue{from_wide_lossy({name.data(), name_length}),
                                     from_wide_lossy(text), type == REG_EXPAND_SZ});
    }
    return values;
  }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

EnvPairs base_environment() {
  return merge_registry_environment(
      process_pairs(), RegistryKey(HKEY_LOCAL_MACHINE, kSystemEnvironmentKey).string_values(),
      RegistryKey(HKEY_CURRENT_USER, kUserEnvironmentKey).string_values());
}

}  // namespace quenlar
