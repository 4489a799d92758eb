#pragma once
// Reading environment variables as text.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quenlar {

// Looks a variable up by its exact name; none when it is absent or its value
// is not valid UTF-8 (such a value counts as unset).
using EnvReader = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment as an EnvReader.
std::optional<std::string> read_process_env(std::string_view name);

}  // namespace quenlar
