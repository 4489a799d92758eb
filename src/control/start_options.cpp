/*
 * Derives a command line's start options and compares them with the options a running session
 * reports in its attach grant. The comparison names each group of options that differs, joined
 * into one readable note.
 */
#include "src/control/start_options.hpp"

#include <vector>

#include "src/main/environment_settings.hpp"

namespace quenlar {

StartOptions start_options_of(const Options& options, const EnvReader& env) {
  StartOptions start;
  start.port_low = options.port_low;
  start.port_high = options.port_high;
  start.bind = options.bind;
  // With -s the bind address comes from SSH_CONNECTION; when that yields nothing, the -b value
  // stays.
  if (options.bind_from_ssh) {
    if (auto local = bind_address_from_ssh(env("SSH_CONNECTION"))) start.bind = std::move(*local);
  }
  start.colors = options.colors;
  start.env = options.env;
  start.command = options.command;
  return start;
}

std::optional<std::string> differing_options_note(const AttachGrant& grant,
                                                  const StartOptions& asked) {
  const StartOptions& kept = grant.options;
  std::vector<std::string> names;
  // The two port bounds form one option, so a difference in either one names "-p" once.
  if (kept.port_low != asked.port_low || kept.port_high != asked.port_high) names.push_back("-p");
  if (kept.bind != asked.bind) names.push_back("-b/-i/-s");
  if (kept.colors != asked.colors) names.push_back("-c");
  if (kept.env != asked.env) names.push_back("-l");
  if (kept.command != asked.command) names.push_back("the command after --");
  if (names.empty()) return std::nullopt;
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Names are joined as in prose: one alone, two with "and", three as "-p, -c and -l".
    if (i != 0) list += i + 1 == names.size() ? " and " : ", ";
    list += names[i];
  }
  return "session " + std::to_string(grant.pid) + " was started with other " + list +
         "; they apply only to a new session";
}

}  // namespace quenlar
