/*
 * Builds the command for the session process: the given program and arguments, and the given
 * environment with every entry named QUENLAR_DETACHED_CHILD removed and then that variable set to
 * 1.
 */
#include "src/detach/launcher.hpp"

#include "src/common/environment_names.hpp"

namespace quenlar {

DetachedCommand detached_child_command(std::string program, std::vector<std::string> arguments,
                                       const std::vector<std::string>& environment) {
  DetachedCommand command{std::move(program), std::move(arguments), {}};
  for (const std::string& entry : environment) {
    // An entry without '=' gives a name as long as the whole entry, so such an entry is always
    // kept.
    const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    if (name.size() < entry.size() && same_environment_name(name, kDetachedChildVariable)) continue;
    command.environment.push_back(entry);
  }
  // Appended after the filter, so the result holds exactly one NAME=VALUE entry for this variable.
  command.environment.push_back(std::string(kDetachedChildVariable) + "=1");
  return command;
}

}  // namespace quenlar
