// The hostile-traffic cases (tests/e2e/hostile_datagrams_cases.hpp) on
// quenlar.exe under wine, its shell the test console program. Winsock's
// UDP sockets on wine never report WSAECONNRESET, so the cases show what
// junk does, not how the server takes an unreachable client's errors.

#include "tests/e2e/hostile_datagrams_cases.hpp"
#include "tests/e2e_windows/wine_server.hpp"

namespace quenlar::e2e {
namespace {

ServedProgram wine_program() {
  return {"Wine",
          [](const std::vector<std::string>& command, EnvChanges env) {
            return start_wine_server(command, std::move(env));
          },
          console_command(),
          console_command({"--exit", "0"})};
}

INSTANTIATE_TEST_SUITE_P(Served, HostileDatagrams, ::testing::Values(wine_program()),
                         served_program_name);

}  // namespace
}  // namespace quenlar::e2e
