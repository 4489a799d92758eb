// The detached start on Windows. The launcher passes the child the null
// device and its two pipes and no other handle, keeps each child's handle
// for its end and its exit code, and reports a failed start with the
// system's reason. A launching quenlar.exe in a job that allows breaking
// away leaves its session outside the job; in one that forbids it the start
// with breakaway is refused, the second start without it works, the session
// stays in the job and the launching process says so.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <regex>
#include <string>

#include "src/common/handle_io.hpp"
#include "src/common/process_environment.hpp"
#include "src/common/windows_api.hpp"
#include "src/common/windows_error.hpp"
#include "src/detach/launcher.hpp"
#include "src/main/startup.hpp"
#include "src/tests/test_pipe.hpp"
#include "src/tests/windows_test_process.hpp"

namespace quenlar {
namespace {

using namespace std::chrono_literals;

const std::regex kAnnouncement("VIVO CONNECT [1-9][0-9]* [A-Za-z0-9+/]{22}\n");

// A session process in the foreground, which announces and then runs until
// it is ended (or no client came for a minute).
DetachedCommand foreground_session() {
  return detached_child_command(testing::program_beside_tests(),
                                {"quenlar", "--foreground", "-p", "0", "-b", "127.0.0.1"},
                                process_environment_entries());
}

std::string first_line(NativeHandle pipe) {
  std::string line;
  std::array<char, 1> byte{};
  while (line.empty() || line.back() != '\n') {
    const auto got = read_some(pipe, byte);
    if (!got || *got == 0) break;
    line += byte[0];
  }
  return line;
}

TEST(WindowsLauncher, ChildGetsOnlyItsPipesAndEndsAsTold) {
  // An inheritable handle of the test's: a child that took it along would
  // keep this pipe open.
  auto extra = testing::TestPipe::make();
  ASSERT_TRUE(extra.read && extra.write);
  ASSERT_TRUE(::SetHandleInformation(extra.write.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));

  const auto launcher = make_process_launcher();
  auto started = launcher->start(foreground_session(), /*breakaway=*/true);
  ASSERT_TRUE(started.has_value()) << started.error().error.chain_text();
  const ProcessId pid = started->pid;
  const std::string line = first_line(started->stdout_pipe.get());
  EXPECT_TRUE(std::regex_match(line, kAnnouncement)) << line;

  extra.write.reset();
  DWORD waiting = 0;
  EXPECT_FALSE(::PeekNamedPipe(extra.read.get(), nullptr, 0, nullptr, &waiting, nullptr));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE)) << "the child holds the pipe";

  EXPECT_EQ(launcher->in_job(pid), false);
  launcher->terminate(pid);
  EXPECT_EQ(launcher->wait_exit_code(pid).value_or(-1), 1);
  // Its pipes have ended with it.
  EXPECT_EQ(first_line(started->stdout_pipe.get()), "");
}

TEST(WindowsLauncher, FailedStartIsTheSystemsReason) {
  const auto launcher = make_process_launcher();
  auto command = foreground_session();
  command.program = "C:\\nonexistent\\quenlar.exe";
  const auto started = launcher->start(command, /*breakaway=*/true);
  ASSERT_FALSE(started.has_value());
  EXPECT_FALSE(started.error().refused);
  const std::string text = started.error().error.message();
  EXPECT_TRUE(text == windows_error(ERROR_FILE_NOT_FOUND).message() ||
              text == windows_error(ERROR_PATH_NOT_FOUND).message())
      << text;
  EXPECT_FALSE(launcher->wait_exit_code(4242).has_value()) << "not a child of this launcher";
}

// A job of the test's, ended with everything in it when the test is done.
UniqueHandle make_job(bool allow_breakaway) {
  UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | (allow_breakaway ? JOB_OBJECT_LIMIT_BREAKAWAY_OK : 0);
  if (job && !::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                        sizeof(limits))) {
    job.reset();
  }
  return job;
}

TEST(WindowsLauncher, LaunchingProcessInAJob) {
  struct Case {
    bool allow_breakaway;
    std::string note;
  };
  const Case cases[] = {
      {true, ""},
      {false,
       "[quenlar: the session stays in the SSH session's job (breakaway refused); this command "
       "may not return until the session ends]\n"},
  };
  for (const Case& c : cases) {
    const UniqueHandle job = make_job(c.allow_breakaway);
    ASSERT_TRUE(job);
    auto launching = testing::TestProcess::start(
        testing::program_beside_tests(), {"new", "-p", "0", "-b", "127.0.0.1"}, /*suspended=*/true);
    ASSERT_TRUE(launching);
    ASSERT_TRUE(::AssignProcessToJobObject(job.get(), launching->process()));
    ASSERT_NE(::ResumeThread(launching->thread()), static_cast<DWORD>(-1));

    // Its output ends when it does: the session process holds none of its
    // handles.
    const auto output = launching->read_to_end(20s);
    ASSERT_TRUE(output.ended) << output.err;
    EXPECT_EQ(launching->wait(10s), 0u) << output.err;
    EXPECT_TRUE(std::regex_match(output.out, kAnnouncement)) << output.out;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(output.err, match,
                                  std::regex(R"(\[quenlar detached, pid = ([0-9]+)\]\n)")))
        << output.err;
    EXPECT_EQ(output.err, banner_line() + match[0].str() + c.note);

    const auto pid = static_cast<DWORD>(std::stoul(match[1]));
    const UniqueHandle session(
        ::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, pid));
    ASSERT_TRUE(session) << pid;
    BOOL in_job = FALSE;
    ASSERT_TRUE(::IsProcessInJob(session.get(), job.get(), &in_job)) << ::GetLastError();
    EXPECT_EQ(in_job != FALSE, !c.allow_breakaway) << c.note;
    ::TerminateProcess(session.get(), 1);
    ::WaitForSingleObject(session.get(), 10'000);
  }
}

}  // namespace
}  // namespace quenlar
