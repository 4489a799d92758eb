// quenlar.exe as a wrapper starts it: the version and the usage text, and a
// foreground run that announces its port and key in the Linux program's
// bytes (no carriage return) and ends with status 0 on Ctrl-C, a second
// Ctrl-C changing nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

#include "src/common/sockets.hpp"
#include "src/common/version.hpp"
#include "src/common/windows_api.hpp"
#include "src/main/startup.hpp"
#include "src/main/usage.hpp"
#include "src/tests/windows_test_process.hpp"

namespace quenlar {
namespace {

using namespace std::chrono_literals;

TEST(WindowsProgram, VersionAndUsage) {
  auto version = testing::TestProcess::start(testing::program_beside_tests(), {"--version"});
  ASSERT_TRUE(version);
  const auto shown = version->read_to_end(20s);
  EXPECT_EQ(shown.out, std::string(kNameAndVersion) + "\n");
  EXPECT_EQ(shown.err, "");
  EXPECT_EQ(version->wait(10s), 0u);

  auto help = testing::TestProcess::start(testing::program_beside_tests(), {"--help"});
  ASSERT_TRUE(help);
  const auto usage = help->read_to_end(20s);
  EXPECT_EQ(usage.out, "");
  EXPECT_EQ(usage.err, usage_text());
  EXPECT_EQ(help->wait(10s), 0u);
}

// Takes the console's events in place of the test, which shares its console
// with the program.
BOOL WINAPI absorb(DWORD /*event*/) { return TRUE; }

TEST(WindowsProgram, ForegroundRunAnnouncesAndEndsOnCtrlC) {
  ::FreeConsole();
  ASSERT_TRUE(::AllocConsole());
  ASSERT_TRUE(::SetConsoleCtrlHandler(absorb, TRUE));
  auto run = testing::TestProcess::start(testing::program_beside_tests(),
                                         {"--foreground", "-p", "0", "-b", "127.0.0.1"});
  ASSERT_TRUE(run);
  const std::string line = run->read_stdout_line(20s);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(line, match, std::regex("VIVO CONNECT ([1-9][0-9]*) [A-Za-z0-9+/]{22}\n")))
      << line;

  // The port is the program's now.
  UniqueSocket other = open_udp_socket(AF_INET);
  sockaddr_in taken{};
  taken.sin_family = AF_INET;
  taken.sin_port = htons(static_cast<std::uint16_t>(std::stoul(match[1])));
  taken.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_NE(::bind(other.get(), reinterpret_cast<const sockaddr*>(&taken), sizeof(taken)), 0);

  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  EXPECT_EQ(run->wait(20s), 0u);
  const auto rest = run->read_to_end(10s);
  EXPECT_EQ(rest.out, "");
  EXPECT_EQ(rest.err, banner_line());
  ::SetConsoleCtrlHandler(absorb, FALSE);
  ::FreeConsole();
}

}  // namespace
}  // namespace quenlar
