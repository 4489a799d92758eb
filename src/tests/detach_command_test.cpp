// The session process's command: the same arguments, and the environment
// with the marker set to "1" in place of any other value of it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/detach/launcher.hpp"

namespace quenlar {
namespace {

TEST(DetachedCommand, SetsTheMarkerAndKeepsTheArguments) {
  const std::vector<std::string> environment = {"A=1", "QUENLAR_DETACHED_CHILD=yes",
                                               "QUENLAR_DETACHED_CHILDX=2"};
  const auto command = detached_child_command("/proc/self/exe", {"quenlar", "new", "-p", "0"},
                                              environment);
  EXPECT_EQ(command.program, "/proc/self/exe");
  EXPECT_EQ(command.arguments, (std::vector<std::string>{"quenlar", "new", "-p", "0"}));
  EXPECT_EQ(command.environment,
            (std::vector<std::string>{"A=1", "QUENLAR_DETACHED_CHILDX=2",
                                      "QUENLAR_DETACHED_CHILD=1"}));
}

}  // namespace
}  // namespace quenlar
