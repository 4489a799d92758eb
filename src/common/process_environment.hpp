#pragma once
// The process's own environment: its entries, one variable's value, and
// setting or taking out one of them. Names compare as the system compares
// them (environment_names.hpp).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlar {

// Every "NAME=VALUE" entry of the process environment, in order.
std::vector<std::string> process_environment_entries();

// The variable's value; none when it is absent or its value is not valid
// Unicode (such a value counts as unset).
std::optional<std::string> process_env_value(std::string_view name);

// Whether the variable is there, whatever its value.
bool process_env_present(std::string_view name);

// Sets the variable in the process environment, replacing its value.
void set_process_env(std::string_view name, std::string_view value);

// Removes the variable from the process environment, so that no process
// started later inherits it.
void remove_process_env(std::string_view name);

}  // namespace quenlar
