// The quoted command lines read back by Windows' own reader, CommandLineToArgvW.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/common/command_line_quoting.hpp"
#include "src/common/windows_api.hpp"
#include "src/common/windows_text.hpp"
#include "src/tests/command_line_cases.hpp"

#include <shellapi.h>

namespace quenlar {
namespace {

// Splits a line with CommandLineToArgvW and turns each word back into UTF-8. If the split fails,
// the list comes back empty. The word array is freed with LocalFree, as that function requires.
std::vector<std::string> read_by_windows(const std::string& line) {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(to_wide(line).c_str(), &count);
  std::vector<std::string> read;
  if (words == nullptr) return read;
  for (int i = 0; i < count; ++i) read.push_back(from_wide_lossy(words[i]));
  ::LocalFree(words);
  return read;
}

TEST(WindowsCommandLine, WindowsReadsEveryWordBack) {
  std::vector<std::string> all;
  for (const auto& c : testing::quoted_words()) {
    all.push_back(c.word);
    const std::vector<std::string> one = {c.word};
    // Each word, quoted alone, must read back unchanged after the program name.
    EXPECT_EQ(read_by_windows(command_line("quenlar.exe", one)),
              (std::vector<std::string>{"quenlar.exe", c.word}))
        << c.quoted;
  }
  for (const auto& c : testing::quoted_programs()) {
    if (c.word.empty()) continue;  // an empty line reads as the running program's name
    // Only the first word is checked here: each program name, quoted ahead of every gathered word,
    // must read back as itself.
    EXPECT_EQ(read_by_windows(command_line(c.word, all)).front(), c.word) << c.quoted;
  }
  // A path with a space in it must read back as the program, followed by all the words in order.
  std::vector<std::string> expected = {"C:\\Program Files\\quenlar.exe"};
  expected.insert(expected.end(), all.begin(), all.end());
  EXPECT_EQ(read_by_windows(command_line(expected.front(), all)), expected);
}

}  // namespace
}  // namespace quenlar
