// No process is left behind: a child that the start gives up on is killed and
// reaped, and a program that cannot start leaves nothing.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "src/pty/posix_child.hpp"
#include "src/pty/pty.hpp"

namespace quenlar {
namespace {

// Our children, zombies included (they are listed until reaped).
std::set<pid_t> children() {
  std::ifstream list("/proc/self/task/" + std::to_string(::gettid()) + "/children");
  std::set<pid_t> pids;
  for (pid_t pid = 0; list >> pid;) pids.insert(pid);
  return pids;
}

// The terminal stays open while the child lives, so no hang-up ends it.
struct Sleeper {
  PtyPair terminal;
  ChildProcess child;
};

Sleeper start_sleeper() {
  auto pair = open_pty_pair(80, 24);
  EXPECT_TRUE(pair.has_value());
  ChildPlan plan{"/bin/sleep", {"sleep", "600"}, {}, std::nullopt};
  auto child = ChildProcess::start(plan, pair->slave.get());
  EXPECT_TRUE(child.has_value()) << child.error().chain_text();
  return Sleeper{std::move(*pair), std::move(*child)};
}

TEST(PtyChild, AChildGivenUpOnIsKilledAndReaped) {
  pid_t pid = -1;
  {
    Sleeper sleeper = start_sleeper();
    pid = sleeper.child.pid();
    ASSERT_TRUE(children().contains(pid));
  }
  EXPECT_FALSE(children().contains(pid));
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);  // nothing left to wait for
}

TEST(PtyChild, ADisarmedChildIsLeftToItsWaiter) {
  Sleeper sleeper = start_sleeper();
  ChildProcess& child = sleeper.child;
  child.disarm();
  const pid_t pid = child.pid();
  child.kill();
  pollfd exited{child.pidfd(), POLLIN, 0};
  ASSERT_EQ(::poll(&exited, 1, 10000), 1);
  EXPECT_TRUE(children().contains(pid));  // a zombie until reaped
  child.reap();
  EXPECT_FALSE(children().contains(pid));
}

TEST(PtyChild, AProgramThatCannotStartLeavesNoProcess) {
  const std::set<pid_t> before = children();
  for (const char* program : {"quenlar-no-such-program", "/nonexistent/program", "/"}) {
    EXPECT_FALSE(Pty::spawn(80, 24, std::vector<std::string>{program}, {}).has_value());
    EXPECT_EQ(children(), before) << program;
  }
}

}  // namespace
}  // namespace quenlar
