// The process environment on Windows: the system's own, in UTF-16, read and
// changed through its wide functions (the C runtime's narrow copy is never
// used).
#include <vector>

#include "src/common/process_environment.hpp"
#include "src/common/windows_api.hpp"
#include "src/common/windows_text.hpp"

namespace quenlar {
namespace {

// The value in UTF-16; none when the variable is absent.
std::optional<std::wstring> wide_value(std::string_view name) {
  const std::wstring wide_name = to_wide(name);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), buffer.data(),
                                                   static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      // An empty value is there; an absent one fails.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    // Too small: the length asked for counts the terminating null.
    if (length >= buffer.size()) {
      buffer.resize(length);
      continue;
    }
    return std::wstring(buffer.data(), length);
  }
}

}  // namespace

std::vector<std::string> process_environment_entries() {
  std::vector<std::string> entries;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  // NAME=VALUE entries one after another, each ended by a null, the last by
  // two. Entries that are not valid Unicode keep a U+FFFD where it breaks.
  for (const wchar_t* entry = block; *entry != L'\0';) {
    const std::wstring_view text(entry);
    entries.push_back(from_wide_lossy(text));
    entry += text.size() + 1;
  }
  ::FreeEnvironmentStringsW(block);
  return entries;
}

std::optional<std::string> process_env_value(std::string_view name) {
  const auto value = wide_value(name);
  if (!value) return std::nullopt;
  return from_wide(*value);
}

bool process_env_present(std::string_view name) { return wide_value(name).has_value(); }

void set_process_env(std::string_view name, std::string_view value) {
  ::SetEnvironmentVariableW(to_wide(name).c_str(), to_wide(value).c_str());
}

void remove_process_env(std::string_view name) {
  ::SetEnvironmentVariableW(to_wide(name).c_str(), nullptr);
}

}  // namespace quenlar
