// Start-up in odd surroundings with the real binary: standard descriptors
// closed by the caller, an announcement whose write fails, and one that waits
// on a full pipe nobody reads while a signal comes.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "tests/e2e/startup_process.hpp"

namespace quenlar::e2e {
namespace {

const std::regex kAnnouncement(R"(VIVO CONNECT [1-9]\d* [A-Za-z0-9+/]{22}\n)");
const EnvChanges kSessionProcess = {{"QUENLAR_DETACHED_CHILD", "1"}};
const std::vector<std::string> kLoopback = {"-p", "0", "-b", "127.0.0.1"};

std::vector<std::string> with_loopback(std::vector<std::string> args) {
  args.insert(args.end(), kLoopback.begin(), kLoopback.end());
  return args;
}

std::string write_failure(const std::string& cause) {
  return "Error: writing VIVO CONNECT\n\nCaused by:\n    " + cause + "\n";
}

TEST(StandardDescriptors, ClosedOutputEndsAtOnceWithStatusOne) {
  struct Case {
    const char* redirections;
    std::vector<std::string> args;
    EnvChanges env;
    std::string err;  // what the still open standard error shows
  };
  const std::string report = write_failure("standard output is closed");
  const Case cases[] = {
      {"<&- >&- 2>&-", with_loopback({"--foreground"}), {}, ""},
      {"<&- >&- 2>&-", with_loopback({"new"}), {}, ""},
      {"<&- >&- 2>&-", with_loopback({}), kSessionProcess, ""},
      {"<&- >&-", with_loopback({"--foreground"}), {}, report},
      // The launching process ends before it starts a session process that
      // nobody could ever reach.
      {">&-", with_loopback({"new"}), {}, report},
      {">&-", with_loopback({}), kSessionProcess, report},
  };
  for (const Case& c : cases) {
    const auto run = finish(spawn_quenlar_redirected(c.redirections, c.args, {c.env}), 10s);
    EXPECT_EQ(run.status, 1) << c.redirections << " " << c.args.front();
    EXPECT_EQ(run.err, c.err) << c.redirections << " " << c.args.front();
  }
}

TEST(StandardDescriptors, ClosedInputAndErrorHoldTheNullDevice) {
  Process process =
      spawn_quenlar_redirected("<&- 2>&-", with_loopback({"--foreground"}), {});
  ASSERT_GT(process.pid, 0);
  const std::string line = read_line(process.out.get(), 10s);
  EXPECT_TRUE(std::regex_match(line, kAnnouncement)) << line;
  // Neither the socket nor anything else took 0 or 2.
  const auto targets = standard_targets(process.pid);
  EXPECT_EQ(targets[0], "/dev/null");
  EXPECT_TRUE(targets[1].starts_with("pipe:")) << targets[1];
  EXPECT_EQ(targets[2], "/dev/null");
  ::kill(process.pid, SIGTERM);
  EXPECT_EQ(wait_exit(process.pid, 10s), 0);
}

TEST(Announcement, AnyFailedWriteEndsWithStatusOneAndTheReport) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);  // nobody will ever read it
  const UniqueFd readerless(ends[1]);
  const UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  const UniqueFd read_only(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(full && read_only);
  struct Case {
    const char* what;
    int stdout_fd;
    std::string cause;
  };
  const Case cases[] = {
      {"pipe without a reader", readerless.get(), "Broken pipe (os error 32)"},
      {"full device", full.get(), "No space left on device (os error 28)"},
      // Open, yet not for writing: EBADF is a failure like any other here.
      {"read-only descriptor", read_only.get(), "Bad file descriptor (os error 9)"},
  };
  for (const Case& c : cases) {
    const auto foreground =
        run_quenlar(with_loopback({"--foreground"}), {{}, c.stdout_fd}, 10s);
    EXPECT_EQ(foreground.status, 1) << c.what;
    EXPECT_EQ(foreground.err, kBanner + write_failure(c.cause)) << c.what;
    const auto session = run_quenlar(kLoopback, {kSessionProcess, c.stdout_fd}, 10s);
    EXPECT_EQ(session.status, 1) << c.what;
    EXPECT_EQ(session.err, write_failure(c.cause)) << c.what;
  }
}

// True once the process has its UDP socket and sleeps: past the port search
// and the key, nothing but the announcement's write waits.
bool waiting_to_announce(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream stat_file(proc + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(stat_file)),
                         std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || stat.compare(close + 1, 3, " S ") != 0) return false;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", error)) {
    std::error_code unreadable;
    const auto target = std::filesystem::read_symlink(entry.path(), unreadable);
    if (target.string().starts_with("socket:")) return true;
  }
  return false;
}

TEST(Announcement, SignalEndsAWaitingAnnouncementWithStatusOne) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    EnvChanges env;
    int signal;
  };
  const Case cases[] = {
      {"foreground, SIGTERM", with_loopback({"--foreground"}), {}, SIGTERM},
      {"foreground, SIGINT", with_loopback({"--foreground"}), {}, SIGINT},
      {"session process, SIGTERM", kLoopback, kSessionProcess, SIGTERM},
      {"session process, SIGINT", kLoopback, kSessionProcess, SIGINT},
  };
  for (const Case& c : cases) {
    FullPipe pipe;
    ASSERT_TRUE(pipe.write) << c.what;
    Process process = spawn_quenlar(c.args, {c.env, pipe.write.get()});
    ASSERT_GT(process.pid, 0) << c.what;
    const StopOnLeave stop(process.pid);
    ASSERT_TRUE(wait_until([&] { return waiting_to_announce(process.pid); }, 10s)) << c.what;
    ::kill(process.pid, c.signal);
    EXPECT_EQ(wait_exit(process.pid, 5s), 1) << c.what;
  }
}

}  // namespace
}  // namespace quenlar::e2e
