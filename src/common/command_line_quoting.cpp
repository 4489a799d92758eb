#include "src/common/command_line_quoting.hpp"

namespace quenlar {
namespace {

bool needs_quotes(std::string_view word, std::string_view specials) {
  return word.empty() || word.find_first_of(specials) != std::string_view::npos;
}

}  // namespace

std::string quote_argument(std::string_view word) {
  if (!needs_quotes(word, std::string_view(" \t\n\v\"", 5))) return std::string(word);
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes right before a quote escape it: doubled, plus one for the
    // quote itself. Elsewhere they stand for themselves.
    if (c == '"') {
      quoted.append(2 * backslashes + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  // Before the closing quote they are doubled, so that quote still closes.
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

std::string quote_program(std::string_view program) {
  if (!needs_quotes(program, " \t") || program.find('"') != std::string_view::npos) {
    return std::string(program);
  }
  return "\"" + std::string(program) + "\"";
}

std::string command_line(std::string_view program, std::span<const std::string> arguments) {
  std::string line = quote_program(program);
  for (const std::string& argument : arguments) {
    line += ' ';
    line += quote_argument(argument);
  }
  return line;
}

}  // namespace quenlar
