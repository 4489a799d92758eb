/*
 * Builds the Windows base environment by laying registry values over the process environment,
 * comparing names without regard to case through the helpers of shell_environment.hpp.
 * merge_registry_environment walks the system key and then the user key, each in two passes, and
 * runs every expandable value through expand_references against the environment as it stands at
 * that moment. Each set replaces in place, so a user value overrides a system value of the same
 * name, except PATH, which is joined on.
 */
#include "src/pty/registry_environment.hpp"

#include <optional>

#include "src/common/environment_names.hpp"
#include "src/pty/shell_environment.hpp"

namespace quenlar {
namespace {

std::optional<std::string> value_of(const EnvPairs& env, std::string_view name) {
  return find_env_value(env, name, same_name_ignoring_case);
}

void set_entry(EnvPairs& env, std::string_view name, std::string value) {
  set_env_entry(env, name, std::move(value), same_name_ignoring_case);
}

std::string data_of(const RegistryValue& value, const EnvPairs& env) {
  return value.expandable ? expand_references(value.data, env) : value.data;
}

}  // namespace

std::string expand_references(std::string_view text, const EnvPairs& env) {
  std::string expanded;
  while (!text.empty()) {
    const auto open = text.find('%');
    const auto close = open == std::string_view::npos ? open : text.find('%', open + 1);
    // With no pair of % left, the rest is copied unchanged after the loop, so "50%" stays "50%".
    if (close == std::string_view::npos) break;
    expanded += text.substr(0, open);
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const auto value = name.empty() ? std::nullopt : value_of(env, name);
    if (value) {
      expanded += *value;
      text.remove_prefix(close + 1);
    } else {
      // Example with only B set to "x": "%A%B%" keeps "%A" here, resumes at "%B%", and ends as
      // "%Ax".
      expanded += text.substr(open, close - open);  // the closing % may open the next one
      text.remove_prefix(close);
    }
  }
  expanded += text;
  return expanded;
}

EnvPairs merge_registry_environment(EnvPairs process, const std::vector<RegistryValue>& system,
                                    const std::vector<RegistryValue>& user) {
  for (const bool expandable : {false, true}) {
    for (const RegistryValue& value : system) {
      if (value.expandable != expandable || same_name_ignoring_case(value.name, "USERNAME")) continue;
      set_entry(process, value.name, data_of(value, process));
    }
  }
  for (const bool expandable : {false, true}) {
    for (const RegistryValue& value : user) {
      if (value.expandable != expandable) continue;
      std::string data = data_of(value, process);
      if (same_name_ignoring_case(value.name, "PATH")) {
        const auto path = value_of(process, "PATH");
        // An unset or empty PATH so far gets no leading ";".
        if (path && !path->empty()) data = *path + ";" + data;
      }
      set_entry(process, value.name, std::move(data));
    }
  }
  return process;
}

}  // namespace quenlar
