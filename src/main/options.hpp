#pragma once
// The command line: the Options record and the parser that makes it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quenlar {

struct Options {
  std::string bind = "0.0.0.0";
  std::vector<std::pair<std::string, std::string>> env;  // -l pairs, in order
  std::vector<std::string> ignored_args;                 // as they will be reported
  std::optional<std::vector<std::string>> command;       // words after "--", when any
  std::uint32_t verbose = 0;                             // count of -v: keep stderr when detached
  std::uint32_t colors = 0;
  std::uint16_t port_low = 60001;
  std::uint16_t port_high = 60999;
  bool bind_from_ssh = false;
  bool foreground = false;

  friend bool operator==(const Options&, const Options&) = default;
};

struct HelpRequest {
  friend bool operator==(HelpRequest, HelpRequest) = default;
};
struct VersionRequest {
  friend bool operator==(VersionRequest, VersionRequest) = default;
};
struct CommandLineError {
  std::string message;
  std::optional<std::string> cause;  // the number error's text, when there is one

  friend bool operator==(const CommandLineError&, const CommandLineError&) = default;
};

using ParseOutcome = std::variant<Options, HelpRequest, VersionRequest, CommandLineError>;

// Parses the words after the program path. Arguments are taken as bytes;
// where the rules count characters, a byte that is not part of valid UTF-8
// counts as one non-ASCII character.
ParseOutcome parse_arguments(std::vector<std::string> words);

// The same for a process's argv, dropping argv[0].
ParseOutcome parse_process_arguments(int argc, const char* const* argv);

}  // namespace quenlar
