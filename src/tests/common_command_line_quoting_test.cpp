// Command lines for Windows: every word comes back through the reading rules
// of CommandLineToArgvW, done here by a reader of those rules (Windows' own
// reader checks the same words in windows_command_line_test.cpp).

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "src/common/command_line_quoting.hpp"
#include "src/tests/command_line_cases.hpp"

namespace quenlar {
namespace {

// The rules, as far as quote_argument's forms need them: the first word runs
// to a blank or tab, or from a quote to the next quote; in the others, 2n
// backslashes before a quote are n backslashes and the quote opens or closes
// a quoted part, 2n+1 are n and a literal quote, and backslashes before
// anything else stand for themselves; blanks and tabs outside quotes end a
// word.
std::vector<std::string> read_command_line(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  std::string first;
  if (at < line.size() && line[at] == '"') {
    const std::size_t close = line.find('"', at + 1);
    first = std::string(line.substr(at + 1, close - at - 1));
    at = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') first += line[at++];
  }
  words.push_back(first);
  const auto blank = [&] { return at < line.size() && (line[at] == ' ' || line[at] == '\t'); };
  while (true) {
    while (blank()) ++at;
    if (at >= line.size()) break;
    std::string word;
    bool quoted = false;
    while (at < line.size() && (quoted || !blank())) {
      std::size_t backslashes = 0;
      while (at < line.size() && line[at] == '\\') {
        ++backslashes;
        ++at;
      }
      if (at < line.size() && line[at] == '"') {
        word.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          word += '"';
        } else {
          quoted = !quoted;
        }
        ++at;
      } else {
        word.append(backslashes, '\\');
        if (at < line.size() && (quoted || !blank())) word += line[at++];
      }
    }
    words.push_back(word);
  }
  return words;
}

TEST(CommandLineQuoting, WordsAndPrograms) {
  for (const auto& c : testing::quoted_words()) {
    EXPECT_EQ(quote_argument(c.word), c.quoted) << c.word;
    const std::vector<std::string> arguments = {c.word};
    EXPECT_EQ(read_command_line(command_line("p", arguments)),
              (std::vector<std::string>{"p", c.word}))
        << c.word;
  }
  for (const auto& c : testing::quoted_programs()) {
    EXPECT_EQ(quote_program(c.word), c.quoted) << c.word;
    EXPECT_EQ(read_command_line(command_line(c.word, {})).front(), c.word) << c.word;
  }
}

TEST(CommandLineQuoting, WholeLines) {
  std::vector<std::string> arguments;
  for (const auto& c : testing::quoted_words()) arguments.push_back(c.word);
  const std::string program = "C:\\Program Files\\quenlar\\quenlar.exe";
  std::vector<std::string> expected = {program};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(read_command_line(command_line(program, arguments)), expected);
  EXPECT_EQ(command_line("q", std::vector<std::string>{"new", "a b"}), "q new \"a b\"");
}

// Random words over the characters that matter to the rules.
TEST(CommandLineQuoting, RandomWordsComeBack) {
  std::mt19937 random(39);
  constexpr std::string_view kAlphabet = "ab \t\\\"\n";
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 8);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> arguments(3);
    for (auto& word : arguments) {
      for (int i = length(random); i > 0; --i) word += kAlphabet[pick(random)];
    }
    std::vector<std::string> expected = {"prog"};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    ASSERT_EQ(read_command_line(command_line("prog", arguments)), expected)
        << command_line("prog", arguments);
  }
}

}  // namespace
}  // namespace quenlar
