/*
 * Small start-up helpers. take_marker consumes an environment flag only when its value is exactly
 * "1". Two functions build the banner and announcement lines. The shell's extra environment is the
 * -l pairs followed by TERM, which is xterm-256color only for a colour count of exactly 256.
 */
#include "src/main/startup.hpp"

#include "src/common/process_environment.hpp"
#include "src/common/version.hpp"

namespace quenlar {

bool take_marker(std::string_view name) {
  if (process_env_value(name) != "1") return false;
  remove_process_env(name);
  return true;
}

std::string banner_line() {
  return std::string(kNameAndVersion) + " (serves in place of vivo-server)\n";
}

std::string announcement_line(std::uint16_t port, std::string_view key) {
  return "VIVO CONNECT " + std::to_string(port) + " " + std::string(key) + "\n";
}

std::vector<std::pair<std::string, std::string>> shell_extra_environment(const Options& options) {
  auto env = options.env;
  constexpr std::uint32_t kFullColorCount = 256;
  // Appended last, so it follows any TERM from -l: "-c 256" gives xterm-256color, any other count,
  // 0 included, gives xterm.
  env.emplace_back("TERM", options.colors == kFullColorCount ? "xterm-256color" : "xterm");
  return env;
}

}  // namespace quenlar
