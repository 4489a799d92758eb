// A session's terminal in `who`: "quenlar [PID]" until a client is attached,
// "<client> via quenlar [PID]" while it is, "quenlar [PID]" again once an
// attach hands the session to a client still to come, and gone with the
// session.

#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e/e2e_support.hpp"
#include "tests/e2e/login_records.hpp"
#include "tests/e2e/session_client.hpp"
#include "tests/e2e/session_server.hpp"
#include "tests/e2e/temp_dir.hpp"

namespace quenlar::e2e {
namespace {

// The host field of the `who` line that names the session, or empty.
std::string who_host_of(pid_t pid) {
  std::unique_ptr<FILE, int (*)(FILE*)> who(::popen("who", "r"), ::pclose);
  if (!who) return {};
  const std::regex host(R"(\(([^()]*quenlar \[)" + std::to_string(pid) + R"(\])\)$)");
  char buffer[1024];
  std::string found;
  while (std::fgets(buffer, sizeof buffer, who.get()) != nullptr) {
    std::string line(buffer);
    if (line.ends_with('\n')) line.pop_back();
    std::smatch match;
    if (std::regex_search(line, match, host)) found = match[1];
  }
  return found;
}

TEST(LoginRecord, WhoShowsTheSessionAsItsClientComesAndGoes) {
  if (const std::string why = login_records_unavailable(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(make_utmp_if_missing(), "");
  const TempDir runtime("quenlar-login");
  const EnvChanges env = {{"QUENLAR_RUNTIME_DIR", runtime.path().string()}, {"SHELL", "/bin/sh"}};
  RunningServer server = start_announced({"--foreground", "-p", "0", "-b", "127.0.0.1"}, env);
  ASSERT_TRUE(server.started());
  const pid_t pid = server.process.pid;
  const std::string detached = "quenlar [" + std::to_string(pid) + "]";
  const std::regex attached(R"(127\.0\.0\.1:\d+ via )" + std::regex_replace(detached, std::regex(R"([\[\]])"), R"(\$&)"));

  SessionClient client(server.key, server.port);
  client.send_input(resize_to(80, 24));
  std::string host;
  EXPECT_TRUE(client.pump_until(
      [&] { return std::regex_match(host = who_host_of(pid), attached); }, 20s))
      << host;

  const auto attach = run_quenlar({"attach", std::to_string(pid)}, SpawnOptions{env, -1});
  EXPECT_EQ(attach.status, 0) << attach.err;
  EXPECT_TRUE(wait_until([&] { return (host = who_host_of(pid)) == detached; }, 10s)) << host;

  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(10s), 0);
  EXPECT_EQ(who_host_of(pid), "");
}

}  // namespace
}  // namespace quenlar::e2e
