// Every file under fuzz/corpus/<target>/ goes through its target's entry, so
// a seed or a saved reproducer that fails again fails the suite. An entry's
// check ends the process, so the file is named on standard error first.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/src/entries.hpp"

namespace quenlar::fuzz {

// Test names and messages show the target's name.
void PrintTo(const FuzzEntry& entry, std::ostream* out) { *out << entry.name; }

namespace {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CorpusReplay : public ::testing::TestWithParam<FuzzEntry> {};

TEST_P(CorpusReplay, EveryFilePasses) {
  const FuzzEntry& entry = GetParam();
  const fs::path folder = fs::path(QUENLAR_FUZZ_CORPUS_DIR) / entry.name;
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  std::vector<fs::path> files;
  for (const fs::directory_entry& item : fs::directory_iterator(folder)) {
    if (item.is_regular_file()) files.push_back(item.path());
  }
  std::ranges::sort(files);
  EXPECT_FALSE(files.empty()) << "no seeds in " << folder;
  for (const fs::path& file : files) {
    std::cerr << "replaying " << file.string() << std::endl;
    entry.run(file_bytes(file));
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(fuzz_entries().begin(), fuzz_entries().end()),
                         [](const ::testing::TestParamInfo<FuzzEntry>& target) { return std::string(target.param.name); });

// Every corpus folder belongs to an entry, so no folder is left unreplayed.
TEST(CorpusFolders, EachNamesAnEntry) {
  for (const fs::directory_entry& item : fs::directory_iterator(QUENLAR_FUZZ_CORPUS_DIR)) {
    if (item.is_directory()) {
      EXPECT_NE(find_fuzz_entry(item.path().filename().string()), nullptr) << item.path();
    }
  }
}

}  // namespace
}  // namespace quenlar::fuzz
