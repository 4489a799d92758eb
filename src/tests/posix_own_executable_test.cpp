// The file the session process is started from: the running binary's real
// path while that still names the same file, the link to it otherwise.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "src/detach/posix_own_executable.hpp"

namespace quenlar {
namespace {

class ProgramToStart : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quenlar-exe-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "running") << "the running binary";
    std::ofstream(dir_ / "other") << "a binary put in its place";
    std::filesystem::create_symlink(dir_ / "running", dir_ / "link");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(ProgramToStart, ResolvedPathOnlyWhileItIsTheSameFile) {
  // `running` plays the link to the running binary: stat on it gives the
  // identity of the file that runs.
  struct Case {
    const char* resolved;
    const char* expected;
  };
  const Case cases[] = {
      {"running", "running"},
      {"link", "link"},      // another name for the same file
      {"other", "running"},  // replaced: the link still runs the same binary
      {"missing", "running"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(program_to_start(path(c.resolved), path("running")), path(c.expected))
        << c.resolved;
  }
  // A removed binary resolves to its old path with " (deleted)" after it.
  EXPECT_EQ(program_to_start(path("running") + " (deleted)", path("running")), path("running"));
}

TEST_F(ProgramToStart, ResolvesTheLink) {
  EXPECT_EQ(resolve_link(path("link")), path("running"));
  EXPECT_FALSE(resolve_link(path("running")).has_value());  // not a link
  const auto own = resolve_link(kOwnExecutableLink);
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(program_to_start(*own, kOwnExecutableLink), *own);
}

}  // namespace
}  // namespace quenlar
