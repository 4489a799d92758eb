// A conpty.dll beside the program is used in place of kernel32's functions:
// a copy of these tests, put beside the test library (which marks its use),
// runs a pseudo-console test; the tests where they were built, with no such
// library beside them, use kernel32's.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "src/common/process_environment.hpp"
#include "src/detach/own_executable.hpp"
#include "src/tests/windows_pty_test_support.hpp"

namespace quenlar {
namespace {

using namespace pty_testing;
namespace fs = std::filesystem;

class WindowsPtyConptyDll : public TestFolder {};

TEST_F(WindowsPtyConptyDll, ALibraryBesideTheProgramIsUsed) {
  const fs::path mark = dir_ / "used";
  set_process_env("QUENLAR_TEST_CONPTY_MARK", mark.string());

  auto here = spawn_console({"--exit", "0"});
  ASSERT_TRUE(here);
  EXPECT_TRUE(read_to_end(*here).ended);
  EXPECT_FALSE(fs::exists(mark)) << "no conpty.dll beside the tests: kernel32's functions";

  const fs::path tests = fs::path(own_executable_path().value_or(""));
  const fs::path copies = dir_ / "copies";
  fs::create_directories(copies);
  fs::copy_file(tests, copies / tests.filename());
  fs::copy_file(test_console(), copies / "quenlar-test-console.exe");
  fs::copy_file(tests.parent_path() / QUENLAR_FAKE_CONPTY_FROM_TESTS, copies / "conpty.dll");
  auto run = testing::TestProcess::start(
      (copies / tests.filename()).string(),
      {"--gtest_filter=WindowsPtyProcess.AProgramThatExitsAtOnceEndsTheOutput"});
  ASSERT_TRUE(run);
  const auto shown = run->read_to_end(std::chrono::seconds(60));
  remove_process_env("QUENLAR_TEST_CONPTY_MARK");
  EXPECT_EQ(run->wait(std::chrono::seconds(10)), 0u) << shown.out << shown.err;
  EXPECT_NE(shown.out.find("[  PASSED  ] 1 test"), std::string::npos) << shown.out;
  EXPECT_TRUE(fs::exists(mark)) << "the copy's pseudo console came from its conpty.dll";
}

}  // namespace
}  // namespace quenlar
