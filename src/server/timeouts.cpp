/*
 * Reads a time-out variable through the given reader and parses its trimmed text as whole seconds.
 */
#include "src/server/timeouts.hpp"

#include <string>

#include "base/src/white_space.hpp"
#include "src/common/number.hpp"

namespace quenlar {

std::optional<std::uint64_t> parse_timeout_seconds(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  const auto number = parse_decimal_saturating(trim_white_space(*value));
  // Zero counts as unset, so a returned value is always at least one second.
  if (!number || *number == 0) return std::nullopt;
  return *number;
}

std::optional<std::uint64_t> env_timeout(std::string_view name, const EnvReader& env) {
  const std::optional<std::string> value = env(name);
  if (!value) return std::nullopt;
  return parse_timeout_seconds(*value);
}

}  // namespace quenlar
