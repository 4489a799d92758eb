#include "src/detach/launcher.hpp"

namespace quenlar {

DetachedCommand detached_child_command(std::string program, std::vector<std::string> arguments,
                                       const std::vector<std::string>& environment) {
  DetachedCommand command{std::move(program), std::move(arguments), {}};
  const std::string prefix = std::string(kDetachedChildVariable) + "=";
  for (const std::string& entry : environment) {
    if (entry.starts_with(prefix)) continue;
    command.environment.push_back(entry);
  }
  command.environment.push_back(prefix + "1");
  return command;
}

}  // namespace quenlar
