#include "src/pty/registry_environment.hpp"

#include <algorithm>
#include <optional>

#include "src/common/environment_names.hpp"

namespace quenlar {
namespace {

EnvPairs::iterator find_entry(EnvPairs& env, std::string_view name) {
  return std::ranges::find_if(env, [&](const auto& entry) {
    return same_name_ignoring_case(entry.first, name);
  });
}

std::optional<std::string> value_of(const EnvPairs& env, std::string_view name) {
  for (const auto& [key, value] : env) {
    if (same_name_ignoring_case(key, name)) return value;
  }
  return std::nullopt;
}

void set_entry(EnvPairs& env, std::string_view name, std::string value) {
  const auto first = find_entry(env, name);
  if (first == env.end()) {
    env.emplace_back(std::string(name), std::move(value));
    return;
  }
  first->second = std::move(value);
  env.erase(std::remove_if(std::next(first), env.end(),
                           [&](const auto& entry) { return same_name_ignoring_case(entry.first, name); }),
            env.end());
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
    if (close == std::string_view::npos) break;
    expanded += text.substr(0, open);
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const auto value = name.empty() ? std::nullopt : value_of(env, name);
    if (value) {
      expanded += *value;
      text.remove_prefix(close + 1);
    } else {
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
        if (path && !path->empty()) data = *path + ";" + data;
      }
      set_entry(process, value.name, std::move(data));
    }
  }
  return process;
}

}  // namespace quenlar
