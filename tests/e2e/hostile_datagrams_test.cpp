// The hostile-traffic cases (hostile_datagrams_cases.hpp) on the Linux
// program, its shell /bin/sh.

#include "tests/e2e/hostile_datagrams_cases.hpp"

namespace quenlar::e2e {
namespace {

ServedProgram linux_program() {
  return {"Linux",
          [](const std::vector<std::string>& command, EnvChanges env) {
            return start_server(command, std::move(env));
          },
          {"/bin/sh"},
          {"/bin/sh", "-c", "sleep 1"}};
}

INSTANTIATE_TEST_SUITE_P(Served, HostileDatagrams, ::testing::Values(linux_program()),
                         served_program_name);

}  // namespace
}  // namespace quenlar::e2e
