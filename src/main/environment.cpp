#include "src/main/environment.hpp"

#include <cstdlib>

#include "base/src/utf8.hpp"

namespace quenlar {

std::optional<std::string> read_process_env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace quenlar
