// The pty with real processes: output, the end of output, sizes, what the
// shell is started with, and how it is stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "src/common/unique_fd.hpp"
#include "src/pty/shell_environment.hpp"
#include "src/tests/pty_test_support.hpp"
#include "vt/src/text/base64_lenient.hpp"

// The test reads its own environment through this to build the list the shell is expected to get.
extern char** environ;

namespace quenlar {
namespace {

namespace fs = std::filesystem;
using namespace pty_testing;

// A failed spawn is recorded as a non-fatal failure with its error chain. The nullptr returned
// then lets the caller's ASSERT_TRUE stop the test.
std::unique_ptr<Pty> spawn(const std::vector<std::string>& command, const EnvPairs& env = {},
                           std::uint16_t cols = 80, std::uint16_t rows = 24) {
  auto pty = Pty::spawn(cols, rows, command, env);
  EXPECT_TRUE(pty.has_value()) << pty.error().chain_text();
  return pty ? std::move(*pty) : nullptr;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives each test its own directory, named by process id and test name so parallel runs and
// separate tests do not collide, and removes it afterwards.
class PtyProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quenlar-pty-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(PtyProcess, AllOutputArrivesInBoundedChunksBeforeTheEnd) {
  const fs::path raw = dir_ / "raw";
  // The terminal would alter raw random bytes, so they go through base64, while tee keeps an exact
  // copy in raw for the comparison.
  auto pty = spawn({"sh", "-c", "head -c 200000 /dev/urandom | tee " + raw.string() + " | base64"});
  ASSERT_TRUE(pty);
  const Collected got = read_to_end(*pty, 30s);
  ASSERT_TRUE(got.ended);
  // Every chunk must hold between 1 and kPtyChunkMax bytes. Base64 of 200000 bytes is 266668
  // characters before line ends, so more than one chunk shows the output was split.
  for (const std::size_t size : got.chunk_sizes) {
    ASSERT_GE(size, 1u);
    ASSERT_LE(size, kPtyChunkMax);
  }
  EXPECT_GT(got.chunk_sizes.size(), 1u);
  const auto decoded = base64_decode(got.bytes);  // passes over the CR LF line ends
  ASSERT_TRUE(decoded.has_value());
  const std::string expected = read_file(raw);
  ASSERT_EQ(expected.size(), 200000u);
  EXPECT_TRUE(*decoded == expected);
  // Once End has been returned, take_output keeps returning End.
  EXPECT_EQ(pty->take_output().kind, PtyOutput::Kind::End);  // and it stays ended
}

// The background child ignores SIGHUP and keeps the terminal open, so the end of output cannot
// wait for every holder to close it. The end must come within 10 s whether that child is quiet or
// writes without pause.
TEST_F(PtyProcess, OutputEndsPromptlyWhileABackgroundChildHoldsTheTerminal) {
  // The background child ignores the hang-up at the shell's exit and keeps
  // the terminal open: quiet, or writing without pause.
  for (const char* background : {"sleep 60", "yes"}) {
    const auto started = std::chrono::steady_clock::now();
    auto pty = spawn(
        {"sh", "-c", std::string("(trap '' HUP; exec ") + background + ") & echo \"bg=$!.\""});
    ASSERT_TRUE(pty);
    const Collected got = read_to_end(*pty, 20s);
    EXPECT_TRUE(got.ended) << background;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << background;
    const auto at = got.bytes.find("bg=");
    ASSERT_NE(at, std::string::npos) << background;
    ::kill(static_cast<pid_t>(std::stol(got.bytes.substr(at + 3))), SIGKILL);
    // A resize after the shell has gone must do nothing harmful.
    pty->resize(100, 30);  // the shell has gone: nothing happens
  }
}

TEST_F(PtyProcess, TheShellSeesTheStartSizeAndEveryResize) {
  // stty size prints rows then columns, so 120 columns by 40 rows shows as "40 120". The read
  // holds the shell until a newline, so the resize lands between the two stty calls.
  auto pty = spawn({"sh", "-c", "stty size; read line; stty size"}, {}, 120, 40);
  ASSERT_TRUE(pty);
  ASSERT_TRUE(read_until_text(*pty, "40 120\r\n").bytes.find("40 120\r\n") != std::string::npos);
  pty->resize(100, 30);
  pty->write_input("\n");
  const Collected got = read_to_end(*pty);
  EXPECT_TRUE(got.ended);
  EXPECT_NE(got.bytes.find("30 100\r\n"), std::string::npos) << got.bytes;
}

// STY and SSH_TTY are set in the test's own environment only around the spawn, so the expected
// list and the shell's view come from the same state. Both must be dropped, TERM comes from the
// extra pairs, and the whole list is compared in order.
TEST_F(PtyProcess, TheShellGetsExactlyTheBuiltEnvironment) {
  ::setenv("STY", "1234.session", 1);
  ::setenv("SSH_TTY", "/dev/pts/9", 1);
  const EnvPairs extra = {{"TERM", "xterm"}, {"QUENLAR_PTY_TEST", "a b=c"}};
  const EnvPairs expected = shell_environment(parse_environ(environ), extra);
  auto pty = spawn({"env", "-0"}, extra);
  ::unsetenv("STY");
  ::unsetenv("SSH_TTY");
  ASSERT_TRUE(pty);
  const Collected got = read_to_end(*pty);
  ASSERT_TRUE(got.ended);
  EnvPairs seen;
  std::size_t start = 0;
  // env -0 ends each entry with NUL, and each entry is split at its first '=', so
  // "QUENLAR_PTY_TEST=a b=c" keeps "a b=c" as the value.
  for (std::size_t end; (end = got.bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    const std::string entry = got.bytes.substr(start, end - start);
    const auto equals = entry.find('=');
    seen.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(env_value(seen, "TERM"), "xterm");
  EXPECT_EQ(env_value(seen, "STY"), std::nullopt);
  EXPECT_EQ(env_value(seen, "SSH_TTY"), std::nullopt);
}

// HOME becomes the start directory only when it names a directory; a file or a missing path leaves
// the test's own current directory. pwd -P prints the physical path, hence the canonical form, and
// the terminal adds the CR.
TEST_F(PtyProcess, StartsInHomeWhenThatIsADirectory) {
  std::ofstream(dir_ / "file") << "x";
  const std::string here = fs::current_path().string();
  struct Case {
    std::string home;
    std::string expected;
  };
  const Case cases[] = {
      {dir_.string(), fs::canonical(dir_).string()},
      {(dir_ / "file").string(), here},
      {(dir_ / "missing").string(), here},
  };
  for (const Case& c : cases) {
    auto pty = spawn({"pwd", "-P"}, {{"HOME", c.home}});
    ASSERT_TRUE(pty);
    const Collected got = read_to_end(*pty);
    EXPECT_EQ(got.bytes, c.expected + "\r\n") << c.home;
  }
}

TEST_F(PtyProcess, FindsAProgramOnlyOnTheShellsPath) {
  const fs::path program = dir_ / "quenlar-only-here";
  std::ofstream(program) << "#!/bin/sh\necho \"found $1\"\n";
  // The script needs execute permission to be found as a program, and owner_all grants it.
  fs::permissions(program, fs::perms::owner_all);
  const char* inherited = std::getenv("PATH");
  // The test's directory comes first, followed by the inherited path, or /usr/bin:/bin when PATH
  // is unset.
  const std::string path = dir_.string() + ":" + (inherited ? inherited : "/usr/bin:/bin");
  auto pty = spawn({"quenlar-only-here", "it"}, {{"PATH", path}});
  ASSERT_TRUE(pty);
  EXPECT_EQ(read_to_end(*pty).bytes, "found it\r\n");
  // Without that PATH in the given environment, the same name is not found.
  EXPECT_FALSE(Pty::spawn(80, 24, words({"quenlar-only-here"}), {}).has_value());
}

// Each failure comes back from spawn itself. A name or path that does not exist gives ENOENT, and
// a file without execute permission or a directory gives EACCES.
TEST_F(PtyProcess, AProgramThatCannotStartFailsAtOnce) {
  const fs::path plain = dir_ / "not-executable";
  std::ofstream(plain) << "echo no\n";
  struct Case {
    std::vector<std::string> command;
    const char* error;
  };
  const Case cases[] = {
      {{"quenlar-no-such-program"}, "spawn shell: No such file or directory (os error 2)"},
      {{"/nonexistent/program"}, "spawn shell: No such file or directory (os error 2)"},
      {{plain.string()}, "spawn shell: Permission denied (os error 13)"},
      {{dir_.string()}, "spawn shell: Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    auto pty = Pty::spawn(80, 24, c.command, {});
    ASSERT_FALSE(pty.has_value()) << c.command.front();
    EXPECT_EQ(pty.error().chain_text(), c.error) << c.command.front();
  }
}

// Runs `command` the way the session process starts a shell: SIGINT, SIGTERM
// and SIGUSR1 blocked, SIGHUP ignored, and a descriptor open without
// close-on-exec.
// The kernel's record of a signal's disposition, set directly: the C library
// refuses the numbers it reserves for its threads, yet an ignored one of those
// is inherited through exec like any other.
struct KernelSigaction {
  // This is passed straight to the raw rt_sigaction call, so its fields follow the kernel's order
  // rather than the C library's struct sigaction.
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned long mask;
};
constexpr int kReservedSignal = 32;
// Installs action and writes the previous disposition back into it, so a second call with the same
// object restores the first state.
void swap_kernel_disposition(int sig, KernelSigaction& action) {
  KernelSigaction old{};
  ::syscall(SYS_rt_sigaction, sig, &action, &old, sizeof action.mask);
  action = old;
}

// Sets up the session conditions, spawns, then undoes each change in reverse order before
// returning. The test's signal mask, SIGHUP handling, reserved signal and descriptors therefore
// end as they began. pthread_sigmask changes only this thread's mask.
std::string output_under_session_conditions(const std::vector<std::string>& command,
                                            const EnvPairs& env = {},
                                            const std::string& input = {}) {
  sigset_t held, before;
  sigemptyset(&held);
  for (const int sig : {SIGINT, SIGTERM, SIGUSR1}) sigaddset(&held, sig);
  ::pthread_sigmask(SIG_BLOCK, &held, &before);
  struct sigaction ignore {
  }, old_hup{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGHUP, &ignore, &old_hup);
  KernelSigaction reserved{SIG_IGN, 0, nullptr, 0};
  swap_kernel_disposition(kReservedSignal, reserved);
  // Opened without O_CLOEXEC, so it would reach the shell unless the spawn keeps it out.
  const int stray = ::open("/dev/null", O_RDONLY);

  auto pty = Pty::spawn(80, 24, command, env);

  ::close(stray);
  swap_kernel_disposition(kReservedSignal, reserved);
  ::sigaction(SIGHUP, &old_hup, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // A failed spawn comes back as text, so the case's expectations print it.
  if (!pty) return "spawn failed: " + pty.error().chain_text();
  (*pty)->write_input(input);
  return read_to_end(**pty).bytes;
}

TEST_F(PtyProcess, TheShellStartsClean) {
  struct Case {
    const char* what;
    std::vector<std::string> command;
    EnvPairs env;
    std::string input;
    std::vector<std::string> expected;  // each found in the output
  };
  // Each case checks a reset that the spawn must make. SigBlk and SigIgn must be all zero despite
  // the blocked and ignored signals. The terminal must be the controlling terminal, with the shell
  // leading its session. iutf8, opost and onlcr must be on. With no command, SHELL must start as a
  // login shell named -sh.
  const Case cases[] = {
      {"empty signal mask, nothing ignored",
       {"grep", "^Sig[BI]", "/proc/self/status"},
       {},
       {},
       {"SigBlk:\t0000000000000000\r\n", "SigIgn:\t0000000000000000\r\n"}},
      {"the terminal is the controlling terminal",
       {"sh", "-c", ": </dev/tty && echo ctty-ok; [ $(ps -o sid= -p $$) -eq $$ ] && echo leader"},
       {},
       {},
       {"ctty-ok\r\nleader\r\n"}},
      {"UTF-8 input, output processing kept",
       {"stty", "-a"},
       {},
       {},
       {" iutf8\r\n", "\nopost ", " onlcr "}},
      {"the default shell is a login shell",
       {},
       {{"SHELL", "/bin/sh"}},
       "echo \"arg0=$0\"; exit\n",
       {"arg0=-sh"}},
  };
  for (const Case& c : cases) {
    const std::string out = output_under_session_conditions(c.command, c.env, c.input);
    for (const std::string& text : c.expected) {
      EXPECT_NE(out.find(text), std::string::npos) << c.what << ": " << out;
    }
  }
  // Only the terminal on 0-2 (3 is the listing's own directory).
  const std::string fds = output_under_session_conditions({"ls", "-1", "/proc/self/fd"});
  // The only descriptor past 2 is ls's own listing, so the stray /dev/null opened before the spawn
  // did not reach the child.
  EXPECT_EQ(fds, "0\r\n1\r\n2\r\n3\r\n");
}

TEST_F(PtyProcess, KillingTheShellEndsTheOutput) {
  auto pty = spawn({"sh", "-c", "echo up; exec sleep 60"});
  ASSERT_TRUE(pty);
  ASSERT_NE(read_until_text(*pty, "up").bytes.find("up"), std::string::npos);
  pty->kill_child();
  EXPECT_TRUE(read_to_end(*pty).ended);
  pty->kill_child();  // the shell is gone (and reaped): nothing happens
  pty->write_input("late\n");
  pty->resize(90, 20);
  // The free kill_child must accept an empty pointer.
  kill_child(std::unique_ptr<Pty>());
}

TEST_F(PtyProcess, ADuplicateOfTheMasterNamesTheShellsTerminalUntilTheShellExits) {
  auto pty = spawn({"sh", "-c", "tty; read line"});
  ASSERT_TRUE(pty);
  const std::string shown = read_until_text(*pty, "\n").bytes;
  const std::string tty = shown.substr(0, shown.find_first_of("\r\n"));
  ASSERT_TRUE(tty.starts_with("/dev/pts/")) << shown;

  // The copy is close-on-exec and must name the same terminal that the shell printed.
  const UniqueFd master = pty->duplicate_master();
  ASSERT_TRUE(master);
  EXPECT_NE(::fcntl(master.get(), F_GETFD) & FD_CLOEXEC, 0);
  char name[64] = {};
  ASSERT_EQ(::ptsname_r(master.get(), name, sizeof name), 0);
  EXPECT_EQ(name, tty);

  pty->write_input("\n");
  ASSERT_TRUE(read_to_end(*pty).ended);
  // The master closes once the shell is reaped, which may come just after the end.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Polls every millisecond, for up to 10 s, until duplicate_master returns an empty handle.
  while (pty->duplicate_master() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_FALSE(pty->duplicate_master());
  ASSERT_EQ(::ptsname_r(master.get(), name, sizeof name), 0);  // the copy outlives the Pty's own
  EXPECT_EQ(name, tty);
}

TEST_F(PtyProcess, DroppingThePtyNeverWaitsForAStuckShell) {
  // The shell ignores hang-ups and leaves canonical mode before sleeping, so nothing reads the
  // input sent to it.
  auto pty = spawn({"sh", "-c", "trap '' HUP; stty -icanon; echo up; exec sleep 60"});
  ASSERT_TRUE(pty);
  ASSERT_NE(read_until_text(*pty, "up").bytes.find("up"), std::string::npos);
  pty->write_input(std::string(4 << 20, 'k'));  // more than the terminal holds: the writer waits
  // A reply must still be accepted while the input writer is stuck.
  EXPECT_TRUE(pty->write_reply("\x1b[0n"));
  const auto started = std::chrono::steady_clock::now();
  // Killing and dropping the Pty must finish within 5 s despite the blocked write.
  pty->kill_child();
  pty.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

}  // namespace
}  // namespace quenlar
