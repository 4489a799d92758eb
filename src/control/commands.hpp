#pragma once
// The commands beside `new` that find, resume and end the user's sessions
// through their control sockets. Each returns the process's exit status.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlar {

enum class Subcommand : std::uint8_t { List, Attach, Kill };

// The command a first argument names, if it names one.
std::optional<Subcommand> subcommand_of(std::string_view word);

// `quenlar list [--json]`.
int run_list(const std::vector<std::string>& words);

// `quenlar kill PID... | --detached | --all`.
int run_kill(const std::vector<std::string>& words);

// `quenlar attach [PID] [new] [options] [-- command...]`: either it is done
// (the exit status), or there is no detached session to resume and a new one
// starts, as `quenlar` with these words (those after PID) would start it.
struct AttachOutcome {
  std::optional<int> status;
  std::vector<std::string> new_session_words;
};
AttachOutcome run_attach(const std::vector<std::string>& words);

}  // namespace quenlar
