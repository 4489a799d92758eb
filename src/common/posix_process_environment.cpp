// The process environment on POSIX: `environ`.
#include <stdlib.h>

#include <string>

#include "base/src/utf8.hpp"
#include "src/common/process_environment.hpp"

extern char** environ;

namespace quenlar {

std::vector<std::string> process_environment_entries() {
  std::vector<std::string> entries;
  // The null check covers an environ with no array at all; entries are copied with no UTF-8 check,
  // unlike process_env_value.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

std::optional<std::string> process_env_value(std::string_view name) {
  const char* value = ::getenv(std::string(name).c_str());
  // A value that is not valid UTF-8 reads as unset here, while process_env_present still finds it.
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

bool process_env_present(std::string_view name) {
  return ::getenv(std::string(name).c_str()) != nullptr;
}

// The final 1 makes setenv overwrite a value that is already there.
void set_process_env(std::string_view name, std::string_view value) {
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void remove_process_env(std::string_view name) { ::unsetenv(std::string(name).c_str()); }

}  // namespace quenlar
