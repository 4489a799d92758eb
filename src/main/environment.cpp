/*
 * Adapts the process environment to the EnvReader signature by delegating each lookup.
 */
#include "src/main/environment.hpp"

#include "src/common/process_environment.hpp"

namespace quenlar {

std::optional<std::string> read_process_env(std::string_view name) {
  return process_env_value(name);
}

}  // namespace quenlar
