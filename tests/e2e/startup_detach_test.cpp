#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/e2e/startup_process.hpp"

namespace quenlar::e2e {
namespace {


std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The pid of the detach notice that follows the banner, or none.
std::optional<pid_t> detached_pid(const std::string& err) {
  std::smatch match;
  if (!err.starts_with(kBanner)) return std::nullopt;
  const std::string notice = err.substr(kBanner.size());
  if (!std::regex_match(notice, match, std::regex(R"(\[quenlar detached, pid = (\d+)\]\n)"))) {
    return std::nullopt;
  }
  return static_cast<pid_t>(std::stol(match[1]));
}

// Processes whose parent is `parent`, zombies included, from /proc.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;  // ended meanwhile
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    if (fields >> state >> ppid && ppid == parent) children.push_back(std::stoi(name));
  }
  return children;
}

// The session process outlives the launching process; as a subreaper the
// test becomes its parent and can wait for it by its pid. Whatever a failed
// check left running is stopped when the test ends.
class Detach : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  void TearDown() override {
    for (const pid_t pid : children_of(::getpid())) const StopOnLeave stop(pid);
  }
};

TEST_F(Detach, LauncherExitsAndTheSessionProcessStaysInItsOwnSession) {
  SpawnOptions options;
  options.env = {{"QUENLAR_DETACHED_CHILD", "yes"}};
  const auto begin = std::chrono::steady_clock::now();
  const auto run = run_quenlar({"new", "-p", "0", "-b", "127.0.0.1"}, options);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(std::regex_match(run.out, std::regex(R"(VIVO CONNECT [1-9]\d* [A-Za-z0-9+/]{22}\n)")))
      << run.out;
  const auto detached = detached_pid(run.err);
  ASSERT_TRUE(detached) << run.err;
  const pid_t pid = *detached;
  const StopOnLeave stop(pid);  // whatever the checks below find

  EXPECT_EQ(wait_exit(pid, 0ms), std::nullopt);  // alive
  EXPECT_EQ(::getsid(pid), pid);
  // No controlling terminal: field 7 of stat, after the parenthesised name.
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string state, ppid, pgrp, session, tty;
  fields >> state >> ppid >> pgrp >> session >> tty;
  EXPECT_EQ(tty, "0");
  EXPECT_EQ(standard_targets(pid),
            (std::vector<std::string>{"/dev/null", "/dev/null", "/dev/null"}));
  // The same arguments.
  std::string cmdline = read_file("/proc/" + std::to_string(pid) + "/cmdline");
  EXPECT_EQ(cmdline.substr(cmdline.find('\0') + 1),
            std::string("new\0-p\0" "0\0-b\0" "127.0.0.1\0", 22));
  // Started with the marker "1", not the launching process's own value.
  const std::string environment = read_file("/proc/" + std::to_string(pid) + "/environ");
  EXPECT_NE(environment.find(std::string("\0QUENLAR_DETACHED_CHILD=1\0", 26)), std::string::npos);
  EXPECT_EQ(environment.find("QUENLAR_DETACHED_CHILD=yes"), std::string::npos);

  ::kill(pid, SIGTERM);
  EXPECT_EQ(wait_exit(pid, 10s), 0);
}

// The ids `ps -C quenlar` lists.
std::string ps_listing() {
  std::string listing;
  if (FILE* ps = ::popen("ps -C quenlar -o pid=", "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, ps) != nullptr) listing += buffer;
    ::pclose(ps);
  }
  return listing;
}

TEST_F(Detach, SessionProcessIsNamedQuenlarAndRunsTheSameBinary) {
  // A copy under another name, so the name cannot come from the file's.
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                                    ("quenlar-name-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path copy = dir / "vivo-renamed";
  std::error_code linked;
  std::filesystem::create_hard_link(binary_path(), copy, linked);
  if (linked) std::filesystem::copy_file(binary_path(), copy);
  struct Remove {
    std::filesystem::path dir;
    ~Remove() { std::filesystem::remove_all(dir); }
  } remove{dir};

  Process launcher = spawn_program({copy.string(), "new", "-p", "0", "-b", "127.0.0.1"});
  const auto run = finish(std::move(launcher), 10s);
  EXPECT_EQ(run.status, 0);
  const auto pid = detached_pid(run.err);
  ASSERT_TRUE(pid) << run.err;
  const StopOnLeave stop(*pid);

  const std::string proc = "/proc/" + std::to_string(*pid);
  EXPECT_EQ(read_file(proc + "/comm"), "quenlar\n");
  // Started from the real path of the launching binary, not from a link.
  char target[4096] = {};
  const ssize_t length = ::readlink((proc + "/exe").c_str(), target, sizeof target - 1);
  EXPECT_EQ(std::string(target, static_cast<std::size_t>(std::max<ssize_t>(length, 0))),
            copy.string());
  std::istringstream listed(ps_listing());
  std::vector<pid_t> pids;
  for (pid_t id = 0; listed >> id;) pids.push_back(id);
  EXPECT_NE(std::find(pids.begin(), pids.end(), *pid), pids.end()) << ps_listing();

  ::kill(*pid, SIGTERM);
  EXPECT_EQ(wait_exit(*pid, 10s), 0);
}

// Whether the process has a handler for the signal, from its status in /proc.
bool catches(pid_t pid, int signal_number) {
  std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("SigCgt:")) continue;
    const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
    return ((caught >> (signal_number - 1)) & 1U) != 0;
  }
  return false;
}

// A session process that nobody can reach must not outlive the launching
// process. As a subreaper the test inherits one that does, so none may be
// left among its children.
void expect_no_session_left(const std::string& what) {
  EXPECT_EQ(children_of(::getpid()), std::vector<pid_t>{}) << what;
}

TEST_F(Detach, AnnouncementThatCannotBeRelayedIsAnErrorAndStopsTheSessionProcess) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);  // like `quenlar new | true`
  const UniqueFd readerless(ends[1]);
  const UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full);
  const std::pair<int, std::string> cases[] = {
      {readerless.get(), "Broken pipe (os error 32)"},
      {full.get(), "No space left on device (os error 28)"},
  };
  for (const auto& [out, cause] : cases) {
    SpawnOptions options;
    options.stdout_fd = out;
    const auto run = run_quenlar({"new", "-p", "0", "-b", "127.0.0.1"}, options, 10s);
    EXPECT_EQ(run.status, 1) << cause;
    EXPECT_EQ(run.err, kBanner + "quenlar: writing VIVO CONNECT: " + cause + "\n");
    expect_no_session_left(cause);
  }
}

TEST_F(Detach, SignalWhileTheRelayedLineWaitsEndsWithStatusOneAndStopsTheSessionProcess) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    const std::string what = ::strsignal(signal_number);
    FullPipe pipe;
    ASSERT_TRUE(pipe.write) << what;
    SpawnOptions options;
    options.stdout_fd = pipe.write.get();
    Process launcher = spawn_quenlar({"new", "-p", "0", "-b", "127.0.0.1"}, options);
    ASSERT_GT(launcher.pid, 0) << what;
    const StopOnLeave stop(launcher.pid);
    // The launching process catches the signal only around the relayed
    // line's write, blocked first: from then on the signal ends that wait.
    ASSERT_TRUE(wait_until([&] { return catches(launcher.pid, signal_number); }, 10s)) << what;
    EXPECT_EQ(children_of(launcher.pid).size(), 1U) << what;  // the session process
    ::kill(launcher.pid, signal_number);
    EXPECT_EQ(wait_exit(launcher.pid, 5s), 1) << what;
    std::string err;
    read_to_end(launcher.err.get(), err, 5s);
    EXPECT_EQ(err, kBanner) << what;
    expect_no_session_left(what);
  }
}

}  // namespace
}  // namespace quenlar::e2e
