// The end-to-end corpus again with the small style table of the fuzz build,
// so the ordinary suite also sees collections and spare entries inside
// sessions whose clients must keep showing what the host shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/src/e2e.hpp"

namespace quenlar::fuzz {
namespace {

namespace fs = std::filesystem;

TEST(E2eCorpus, ClientsKeepUpWithAStyleTableThatCollects) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& item : fs::directory_iterator(fs::path(QUENLAR_FUZZ_CORPUS_DIR) / "e2e")) {
    if (item.is_regular_file()) files.push_back(item.path());
  }
  std::ranges::sort(files);
  std::uint64_t collections = 0;
  for (const fs::path& file : files) {
    std::cerr << "replaying " << file.string() << std::endl;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    collections += run_e2e_differential(bytes, kCollectingStyleLimits);
  }
  // Otherwise the corpus no longer reaches what this test is for.
  EXPECT_GT(collections, 0u);
}

}  // namespace
}  // namespace quenlar::fuzz
