/*
 * Maps a command word to its subcommand and runs list, which prints the user's sessions as a table
 * or, with --json, as JSON.
 */
#include <unistd.h>

#include <ctime>

#include "src/common/handle_io.hpp"
#include "src/control/commands.hpp"
#include "src/control/runtime_dir.hpp"
#include "src/control/session_listing.hpp"

namespace quenlar {

std::optional<Subcommand> subcommand_of(std::string_view word) {
  if (word == "list") return Subcommand::List;
  if (word == "attach") return Subcommand::Attach;
  if (word == "kill") return Subcommand::Kill;
  return std::nullopt;
}

int run_list(const std::vector<std::string>& words) {
  bool json = false;
  for (const auto& word : words) {
    // Only --json is accepted, any number of times; any other word prints usage and exits 1 before
    // the runtime folder is touched.
    if (word != "--json") {
      (void)write_all(STDERR_FILENO, "quenlar: list: unknown argument: " + word +
                                         "\nusage: quenlar list [--json]\n");
      return 1;
    }
    json = true;
  }
  const auto folder = user_runtime_dir();
  if (!folder) {
    (void)write_all(STDERR_FILENO, format_short_report(folder.error()));
    return 1;
  }
  const SessionListing listing = list_sessions(*folder, std::nullopt);
  // Problems met while listing go to standard error but leave the exit status at 0 as long as the
  // output is written.
  for (const auto& problem : listing.problems) {
    (void)write_all(STDERR_FILENO, "quenlar: " + problem + "\n");
  }
  const std::string text =
      json ? session_json(listing.sessions) : session_table(listing.sessions, std::time(nullptr));
  if (!write_all(STDOUT_FILENO, text)) return 1;
  return 0;
}

}  // namespace quenlar
