/*
 * Checks launch_and_relay end to end with /bin/sh scripts as the session process. Each run goes
 * through relay, which gives launch_and_relay a command factory and two memfd files as its output
 * and error, then reads both back along with the returned status. After a kept announcement the
 * error side ends with a trailer naming the detached pid. detached_pid parses that trailer so a
 * test can check the survivor with still_running and end it with stop. JobLauncher wraps the real
 * launcher to claim a job and, if asked, refuse breakaway, which drives the job notes.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include "src/common/process_environment.hpp"
#include "src/common/unique_fd.hpp"
#include "src/detach/launcher.hpp"
#include "src/detach/relay.hpp"
#include "tests/e2e/process_figures.hpp"

namespace quenlar {
namespace {

using namespace std::chrono_literals;

// An anonymous in-memory file collects what the relay writes, and MFD_CLOEXEC keeps this
// descriptor itself from surviving an exec.
UniqueFd memory_file() { return UniqueFd(::memfd_create("relay-output", MFD_CLOEXEC)); }

// The relay's writes leave the offset at the end, so the file is rewound first. Reading stops at
// end of file or at the first error, and returns whatever came before.
std::string contents(int fd) {
  std::string text;
  char buffer[4096];
  ::lseek(fd, 0, SEEK_SET);
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// Under sh -c the words after the script become $0, $1 and so on, so extra_args {"new", "-p", "0"}
// give $0 = new and $* = "-p 0".
DetachedCommand script_command(const std::string& script,
                               std::vector<std::string> extra_args = {},
                               const std::vector<std::string>& environment =
                                   process_environment_entries()) {
  std::vector<std::string> arguments = {"sh", "-c", script};
  arguments.insert(arguments.end(), extra_args.begin(), extra_args.end());
  return detached_child_command("/bin/sh", arguments, environment);
}

// Status starts at -1, so a field that is never filled shows up as a mismatch rather than as
// success.
struct RelayRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The command goes in as a factory, with the program path given separately; StartFailureIsReported
// points both at a missing file. Both memfds are read only after the relay has returned, so they
// hold everything it wrote.
RelayRun relay(ProcessLauncher& launcher, const DetachedCommand& command,
               std::chrono::milliseconds deadline = 10s, std::string_view path = "/bin/sh") {
  UniqueFd out = memory_file();
  UniqueFd err = memory_file();
  RelaySettings settings{deadline, out.get(), err.get()};
  RelayRun run;
  run.status = launch_and_relay(launcher, [&] { return command; }, path, settings);
  run.out = contents(out.get());
  run.err = contents(err.get());
  return run;
}

RelayRun relay(const DetachedCommand& command, std::chrono::milliseconds deadline = 10s) {
  const auto launcher = make_process_launcher();
  return relay(*launcher, command, deadline);
}

// Looks for the trailer that follows a kept announcement; "[quenlar detached, pid = 4242]\n" gives
// 4242. It returns -1 when the trailer is absent, which the callers' ASSERT_GT turns into a
// failure that prints the whole error text.
pid_t detached_pid(const std::string& err) {
  std::smatch match;
  if (!std::regex_search(err, match, std::regex(R"(\[quenlar detached, pid = (\d+)\]\n)"))) {
    return -1;
  }
  return static_cast<pid_t>(std::stol(match[1]));
}

// With WNOHANG, waitpid returns 0 only for a child of this process that has not yet exited. An
// exited child is reaped here and counts as not running. A pid that is no longer our child gives
// -1, which also counts as not running.
bool still_running(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == 0;
}

// SIGKILL cannot be caught, and the blocking wait then reaps the child, so no zombie outlives the
// test.
void stop(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Of the five stdout lines, only "VIVO CONNECT 1 a" is kept: the bare words, the prefixed line,
// "VIVO CONNECTX" and the later "2 b" are all dropped. The child's own error line comes through
// ahead of the trailer.
TEST(Relay, KeepsTheFirstAnnouncementAndDropsOtherLines) {
  const auto run = relay(script_command(
      "echo 'VIVO CONNECT'; echo 'x VIVO CONNECT 3 c'; echo 'VIVO CONNECTX';"
      "echo 'VIVO CONNECT 1 a'; echo 'VIVO CONNECT 2 b'; echo 'note' >&2"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "VIVO CONNECT 1 a\n");
  const pid_t pid = detached_pid(run.err);
  ASSERT_GT(pid, 0) << run.err;
  EXPECT_EQ(run.err, "note\n[quenlar detached, pid = " + std::to_string(pid) + "]\n");
  stop(pid);
}

// Without an announcement the child's exit code comes back, except that a clean exit 0 becomes 1.
// A child killed by SIGTERM gives 128 + 15 = 143. Error text passes byte for byte, even without a
// final newline, and no trailer follows.
TEST(Relay, StatusOfAChildThatNeverAnnounced) {
  struct Case {
    std::string script;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"exit 0", 1, ""},
      {"exit 3", 3, ""},
      {"printf 'warn1\\nwarn2' >&2; exit 3", 3, "warn1\nwarn2"},
      {"echo 'Error: no free UDP port' >&2; exit 1", 1, "Error: no free UDP port\n"},
      {"kill -TERM $$", 128 + SIGTERM, ""},
      {"echo 'VIVO CONNECT' ; exit 0", 1, ""},
  };
  for (const auto& c : cases) {
    const auto run = relay(script_command(c.script));
    EXPECT_EQ(run.status, c.status) << c.script;
    EXPECT_EQ(run.out, "") << c.script;
    EXPECT_EQ(run.err, c.err) << c.script;
  }
}

// Because of sleep, both pipes stay open, so only the 300 ms deadline can end the wait. The 5 s
// bound shows that it did, and the message gives the deadline as 0.3 s.
TEST(Relay, ChildThatNeverAnnouncesIsStoppedAtTheDeadline) {
  const auto begin = std::chrono::steady_clock::now();
  const auto run = relay(script_command("echo early >&2; exec sleep 30"), 300ms);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(
      run.err, match,
      std::regex(R"(early\nquenlar: the session process \(pid (\d+)\) reported no port within 0\.3 s; stopped it\n)")))
      << run.err;
  // Signal 0 still reaches a zombie, so a failure here means the child was both killed and reaped.
  EXPECT_NE(::kill(static_cast<pid_t>(std::stol(match[1])), 0), 0);  // killed and reaped
}

// Here the deadline, not the end of the pipes, ends the wait. The announcement that came first
// still makes the status 0, and the child is left running.
TEST(Relay, AnnouncementKeptWhenTheDeadlineEndsTheWait) {
  const auto run = relay(script_command("echo 'VIVO CONNECT 5 e'; exec sleep 30"), 300ms);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "VIVO CONNECT 5 e\n");
  const pid_t pid = detached_pid(run.err);
  ASSERT_GT(pid, 0) << run.err;
  EXPECT_TRUE(still_running(pid));
  // Null input, the two pipes, nothing else; a session of its own.
  EXPECT_EQ(e2e::open_descriptors(pid),
            (std::vector<std::string>{"0 /dev/null", "1 pipe:", "2 pipe:"}));
  // A session id equal to the process's own pid means it leads its own session.
  EXPECT_EQ(::getsid(pid), pid);
  stop(pid);
}

// Redirecting sleep's output closes the last writers of both pipes, so the relay ends on end of
// output; the 5 s bound is well below the 10 s default deadline.
TEST(Relay, AnnouncedChildKeepsRunning) {
  const auto begin = std::chrono::steady_clock::now();
  const auto run =
      relay(script_command("echo 'VIVO CONNECT 6 f'; exec sleep 30 >/dev/null 2>&1"));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);  // both pipes ended, no deadline
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "VIVO CONNECT 6 f\n");
  const pid_t pid = detached_pid(run.err);
  ASSERT_GT(pid, 0) << run.err;
  EXPECT_TRUE(still_running(pid));
  stop(pid);
}

// The error side is a real pipe so the test can read it while launch_and_relay runs on another
// thread. Opening the fifo for reading blocks the child until the test opens it for writing. The
// test does that only after "first\n" has arrived, which shows lines are passed on before the
// child finishes.
TEST(Relay, StandardErrorLinesArePassedOnAsTheyCome) {
  char pattern[] = "/tmp/quenlar-relay-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string fifo = std::string(pattern) + "/go";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  UniqueFd err_read(ends[0]);
  UniqueFd err_write(ends[1]);
  UniqueFd out = memory_file();
  const auto command =
      script_command("echo first >&2; read x < '" + fifo + "'; echo 'VIVO CONNECT 7 g'");
  auto relayed = std::async(std::launch::async, [&] {
    const auto launcher = make_process_launcher();
    return launch_and_relay(*launcher, [&] { return command; }, "/bin/sh",
                            RelaySettings{10s, out.get(), err_write.get()});
  });
  // The child waits on the fifo until the test has seen its first line.
  std::string first(6, '\0');
  // A blocking read of exactly six bytes, which returns once the relay has written the child's
  // first line.
  ASSERT_EQ(::read(err_read.get(), first.data(), first.size()), 6);
  EXPECT_EQ(first, "first\n");
  {
    UniqueFd go(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(go);
    ASSERT_EQ(::write(go.get(), "\n", 1), 1);
  }
  EXPECT_EQ(relayed.get(), 0);
  EXPECT_EQ(contents(out.get()), "VIVO CONNECT 7 g\n");
  // The test holds a write end of the pipe too, and the read loop below reaches end of file only
  // once it is closed.
  err_write.reset();
  std::string rest;
  char buffer[256];
  ssize_t got = 0;
  while ((got = ::read(err_read.get(), buffer, sizeof buffer)) > 0) {
    rest.append(buffer, static_cast<std::size_t>(got));
  }
  const pid_t pid = detached_pid(rest);
  EXPECT_GT(pid, 0) << rest;
  // The child exits right after announcing, so this wait reaps it.
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  std::filesystem::remove_all(pattern);
}

// The given environment sets the marker to yes, yet the child prints 1, so the marker the child
// sees is not taken from these entries.
TEST(Relay, ChildSeesTheMarkerAndTheArguments) {
  const std::vector<std::string> environment = {"QUENLAR_DETACHED_CHILD=yes",
                                               "PATH=/usr/bin:/bin"};
  const auto run = relay(script_command("echo \"VIVO CONNECT $QUENLAR_DETACHED_CHILD $0 $*\"",
                                        {"new", "-p", "0"}, environment));
  EXPECT_EQ(run.out, "VIVO CONNECT 1 new -p 0\n");
  if (const pid_t pid = detached_pid(run.err); pid > 0) ::waitpid(pid, nullptr, 0);
}

// A missing program fails the start. The status is 1, the message carries the system's text and
// errno, and no trailer is written.
TEST(Relay, StartFailureIsReported) {
  const auto launcher = make_process_launcher();
  auto command = script_command("exit 0");
  command.program = "/nonexistent/quenlar";
  const auto run = relay(*launcher, command, 10s, "/nonexistent/quenlar");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "quenlar: cannot start the session process /nonexistent/quenlar: No such file or "
            "directory (os error 2)\n");
}

// Each case gives an output that cannot take the announcement: a pipe with no reader, /dev/full,
// and a read-only descriptor. For the pipe the write returns EPIPE rather than raising SIGPIPE,
// because SIGPIPE is ignored.
TEST(Relay, AnnouncementThatCannotBeWrittenIsAnErrorAndStopsTheChild) {
  ::signal(SIGPIPE, SIG_IGN);  // as the program does in every role
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  const UniqueFd readerless(ends[1]);
  const UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  // Open, yet not for writing: EBADF fails the announcement like any error.
  const UniqueFd read_only(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(full && read_only);
  const std::pair<int, std::string> cases[] = {
      {readerless.get(), "Broken pipe (os error 32)"},
      {full.get(), "No space left on device (os error 28)"},
      {read_only.get(), "Bad file descriptor (os error 9)"},
  };
  const auto launcher = make_process_launcher();
  // It tells its pid, announces and goes on running, as a session would.
  const auto command =
      script_command("echo $$ >&2; echo 'VIVO CONNECT 8 h'; exec sleep 30 >/dev/null 2>&1");
  for (const auto& [out, cause] : cases) {
    UniqueFd err = memory_file();
    const int status = launch_and_relay(*launcher, [&] { return command; }, "/bin/sh",
                                        RelaySettings{10s, out, err.get()});
    EXPECT_EQ(status, 1) << cause;
    const std::string relayed = contents(err.get());
    std::smatch match;
    // No trailer is written on this path, so the pid comes from the child's own first line,
    // followed by exactly one error line.
    ASSERT_TRUE(std::regex_match(relayed, match, std::regex(R"((\d+)\n(.*\n))"))) << relayed;
    EXPECT_EQ(match[2], "quenlar: writing VIVO CONNECT: " + cause + "\n");
    // Nobody learned where it serves: stopped and collected.
    const auto pid = static_cast<pid_t>(std::stol(match[1]));
    EXPECT_FALSE(still_running(pid)) << cause;
    // Ends a child that was left running, so a failed case does not leave sleep 30 behind.
    if (still_running(pid)) stop(pid);
  }
}

// A launcher in a job: it may refuse to let the process break away, and it
// reports the job afterwards.
class JobLauncher final : public ProcessLauncher {
 public:
  // When refuse_breakaway is set, every start that asks for breakaway fails.
  explicit JobLauncher(bool refuse_breakaway) : refuse_breakaway_(refuse_breakaway) {}

  // Records each start's breakaway flag in order, fails the breakaway starts when told to, and
  // passes everything else to the real launcher.
  std::expected<StartedProcess, StartFailure> start(const DetachedCommand& command,
                                                    bool breakaway) override {
    starts.push_back(breakaway);
    if (breakaway && refuse_breakaway_) {
      return std::unexpected(StartFailure{true, Error("Access is denied. (os error 5)")});
    }
    return posix_->start(command, breakaway);
  }
  // Every process is reported as in a job, which is what makes the relay add a job note.
  std::optional<bool> in_job(ProcessId) override { return true; }
  void terminate(ProcessId pid) override { posix_->terminate(pid); }
  Result<int> wait_exit_code(ProcessId pid) override { return posix_->wait_exit_code(pid); }

  std::vector<bool> starts;

 private:
  bool refuse_breakaway_;
  std::unique_ptr<ProcessLauncher> posix_ = make_process_launcher();
};

// A refused breakaway is retried without it, giving starts {true, false}, while an accepted one
// gives {true}. Either way in_job reports a job, and the matching note follows the trailer.
TEST(Relay, JobNotes) {
  struct Case {
    bool refuse;
    std::vector<bool> starts;
    std::string note;
  };
  const Case cases[] = {
      {true, {true, false},
       "[quenlar: the session stays in the SSH session's job (breakaway refused); this command "
       "may not return until the session ends]\n"},
      {false, {true},
       "[quenlar: the session is still in a job (breakaway accepted, yet a job holds it); this "
       "command may not return until the session ends]\n"},
  };
  for (const auto& c : cases) {
    JobLauncher launcher(c.refuse);
    const auto run = relay(launcher, script_command("echo 'VIVO CONNECT 9 i'"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(launcher.starts, c.starts);
    const pid_t pid = detached_pid(run.err);
    ASSERT_GT(pid, 0) << run.err;
    EXPECT_EQ(run.err, "[quenlar detached, pid = " + std::to_string(pid) + "]\n" + c.note);
    ::waitpid(pid, nullptr, 0);
  }
}

}  // namespace
}  // namespace quenlar
