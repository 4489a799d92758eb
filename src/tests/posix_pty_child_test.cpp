// No process is left behind: a child that the start gives up on is killed and
// reaped, and a program that cannot start leaves nothing.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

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

std::set<int> open_descriptors() {
  std::set<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') fds.insert(std::stoi(entry->d_name));
  }
  ::closedir(dir);
  fds.erase(own);
  return fds;
}

// With the descriptor limit raised one at a time from "no new descriptor at
// all", every start fails at a later step until one succeeds; each failure
// names its step and leaves no descriptor and no process behind.
TEST(PtyChild, EachFailedStepIsNamedAndLeavesNothingBehind) {
  // One start under the full limit first: the sanitizers' first check of a
  // dynamic type needs a descriptor of its own.
  ASSERT_TRUE(Pty::spawn(80, 24, std::vector<std::string>{"true"}, {}).has_value());
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  const std::set<int> fds_before = open_descriptors();
  const std::set<pid_t> children_before = children();
  rlim_t lowest_free = 0;
  while (fds_before.contains(static_cast<int>(lowest_free))) ++lowest_free;

  std::vector<std::string> steps;  // each step once, in the order met
  bool started = false;
  for (rlim_t limit = lowest_free; limit < lowest_free + 32 && !started; ++limit) {
    rlimit lowered{limit, original.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    auto pty = Pty::spawn(80, 24, std::vector<std::string>{"true"}, {});
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
    if (pty) {
      started = true;
      continue;
    }
    EXPECT_EQ(open_descriptors(), fds_before) << pty.error().chain_text();
    EXPECT_EQ(children(), children_before) << pty.error().chain_text();
    EXPECT_NE(pty.error().chain_text().find("Too many open files"), std::string::npos)
        << pty.error().chain_text();
    if (steps.empty() || steps.back() != pty.error().message()) {
      steps.push_back(pty.error().message());
    }
  }
  EXPECT_TRUE(started);
  EXPECT_EQ(steps, (std::vector<std::string>{"openpty", "pty reader", "spawn shell"}));
}

}  // namespace
}  // namespace quenlar
