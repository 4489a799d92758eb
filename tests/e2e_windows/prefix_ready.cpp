// The test program's entry: before the first case, one short Windows
// program runs in the prefix, so that wine's server and services are up
// (make test-windows starts them before the suite) and never start inside
// a server's process group, which its case ends whole.

#include <gtest/gtest.h>

#include <memory>

#include "tests/e2e_windows/wine_server.hpp"

namespace quenlar::e2e {
namespace {

class PrefixReady : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_FALSE(wine_run().empty() || wine_prefix().empty() || windows_binary().empty())
        << "QUENLAR_WINE_RUN, QUENLAR_WINE_PREFIX and QUENLAR_WINDOWS_BINARY name the wine wrapper, "
           "its prefix and quenlar.exe (the Windows build's ctest sets them)";
    // The console program comes with the Windows pseudo console; a build
    // without it has no shell to serve.
    if (test_console().empty()) GTEST_SKIP() << "the test console program is not built";
    const Finished ready = finish(spawn_program(under_wine("cmd", {"/c", "exit"})), 120s);
    ASSERT_EQ(ready.status, 0) << ready.err;
  }
};

}  // namespace
}  // namespace quenlar::e2e

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // GoogleTest takes the environment over.
  ::testing::AddGlobalTestEnvironment(std::make_unique<quenlar::e2e::PrefixReady>().release());
  return RUN_ALL_TESTS();
}
