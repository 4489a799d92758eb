#pragma once
// The process's own environment as a whole: its entries, and setting or
// taking out one of them.
// (Single variables are read with read_process_env, main/environment.hpp.)

#include <string>
#include <string_view>
#include <vector>

namespace quenlar {

// Every "NAME=VALUE" entry of the process environment, in order.
std::vector<std::string> process_environment_entries();

// Sets the variable in the process environment, replacing its value.
void set_process_env(std::string_view name, std::string_view value);

// Removes the variable from the process environment, so that no process
// started later inherits it.
void remove_process_env(std::string_view name);

}  // namespace quenlar
