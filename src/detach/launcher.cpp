#include "src/detach/launcher.hpp"

#include <string_view>

namespace quenlar {

DetachedCommand detached_child_command(std::string program, std::vector<std::string> arguments,
                                       const char* const* environment) {
  DetachedCommand command{std::move(program), std::move(arguments), {}};
  const std::string prefix = std::string(kDetachedChildVariable) + "=";
  for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with(prefix)) continue;
    command.environment.emplace_back(text);
  }
  command.environment.push_back(prefix + "1");
  return command;
}

}  // namespace quenlar
