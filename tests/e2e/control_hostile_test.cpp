// The control socket against what it must withstand: a peer of another
// user, a runtime folder that is not private (the session serves without a
// socket and says why, the commands refuse), and connections that send
// garbage, too much, nothing at all, or come twenty at once. None of them
// stops the session from serving its client and answering its owner.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/securebits.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>

#include "src/control/control_protocol.hpp"
#include "tests/e2e/control_support.hpp"
#include "tests/e2e/e2e_support.hpp"
#include "tests/e2e/session_client.hpp"
#include "tests/e2e/session_server.hpp"
#include "tests/e2e/startup_process.hpp"
#include "tests/e2e/temp_dir.hpp"

namespace quenlar::e2e {
namespace {

// The user a test child becomes to be a stranger to the session.
constexpr uid_t kNobody = 65534;

const std::vector<std::string> kSessionArgs = {"--foreground", "-p", "0", "-b", "127.0.0.1",
                                               "--", "/bin/sh"};

bool runs(SessionClient& client, const std::string& word) {
  client.send_input(keystroke("echo " + word.substr(0, 1) + "''" + word.substr(1) + "\r"));
  return client.pump_until([&] { return rows_reading(client.screen(), word) == 1; }, 20s);
}

// A session in the test's folder in the foreground, with its client at the
// prompt.
struct ServedSession {
  RunningServer server;
  std::optional<SessionClient> client;

  explicit ServedSession(const SessionFolder& folder) : server(start_announced(kSessionArgs, folder.env())) {
    if (!server.started()) return;
    client.emplace(server.key, server.port);
    client->send_input(resize_to(80, 24));
  }
  bool ready() {
    return client && client->pump_until([&] { return rows_reading(client->screen(), "$") == 1; }, 20s);
  }
};

// What the child that drops to another user reports by its exit status.
enum StrangerOutcome : int {
  kClosedWithoutAWord = 0,
  kCannotBecomeAStranger = 10,
  kCannotConnect = 11,
  kGotAnAnswer = 12,
  kStillOpen = 13,
};

TEST(ControlHostile, PeerOfAnotherUserGetsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can start a child that becomes another user";
  SessionFolder folder;
  ASSERT_TRUE(folder.ready());
  ServedSession session(folder);
  ASSERT_TRUE(session.ready());
  const std::string path = folder.socket_of(session.server.process.pid);
  const std::string request = request_line(ControlVerb::Attach);

  const pid_t child = ::fork();
  if (child == 0) {
    // The child keeps its capabilities across the change of user, so neither
    // the folder's mode nor the socket's keeps it out: it connects, and only
    // the session's check of the peer's credentials stands in its way.
    if (::prctl(PR_SET_SECUREBITS, SECBIT_NO_SETUID_FIXUP) != 0 || ::setgroups(0, nullptr) != 0 ||
        ::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0) {
      ::_exit(kCannotBecomeAStranger);
    }
    ControlPeer peer;
    if (!peer.connect_now(path)) ::_exit(kCannotConnect);
    (void)peer.send(request);
    const auto answer = peer.read_until_closed(5s);
    ::_exit(!answer ? kStillOpen : answer->empty() ? kClosedWithoutAWord : kGotAnAnswer);
  }
  ASSERT_GT(child, 0);
  EXPECT_EQ(wait_exit(child, 10s), kClosedWithoutAWord);

  // No new key was made: the client goes on, and the owner is answered.
  EXPECT_TRUE(runs(*session.client, "still-served")) << screen_text(session.client->screen());
  EXPECT_NE(listed_pid(folder.list(), session.server.process.pid), nullptr);
}

struct RefusedFolder {
  const char* what;
  // Makes the folder under the scratch folder; its path.
  std::function<std::string(const TempDir&)> make;
  std::string why;
};

std::string folder_with_mode(const TempDir& scratch, mode_t mode) {
  const std::string path = scratch / "folder";
  ::mkdir(path.c_str(), 0700);
  ::chmod(path.c_str(), mode);
  return path;
}

// A folder of another user: one made here and given away when the test may
// do so, else the root folder, which is root's.
std::string folder_of_another_user(const TempDir& scratch) {
  if (::geteuid() != 0) return "/";
  const std::string path = folder_with_mode(scratch, 0700);
  return ::chown(path.c_str(), kNobody, kNobody) == 0 ? path : std::string();
}

TEST(ControlHostile, FolderThatIsNotPrivateIsRefused) {
  const std::string owner = std::to_string(::geteuid());
  const RefusedFolder cases[] = {
      {"a symbolic link",
       [](const TempDir& scratch) {
         const std::string target = folder_with_mode(scratch, 0700);
         std::filesystem::create_directory_symlink(target, scratch / "link");
         return scratch / "link";
       },
       "is a symbolic link"},
      {"a file", [](const TempDir& scratch) { return scratch.write("file", ""); }, "is not a folder"},
      {"open to others", [](const TempDir& scratch) { return folder_with_mode(scratch, 0705); },
       "gives access to group or others (mode 0705; it must be 0700)"},
      {"open to the group", [](const TempDir& scratch) { return folder_with_mode(scratch, 0770); },
       "gives access to group or others (mode 0770; it must be 0700)"},
      {"of another user", folder_of_another_user,
       "is owned by uid " + std::string(::geteuid() == 0 ? "65534" : "0") + ", not by uid " + owner},
  };
  for (const RefusedFolder& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir scratch("quenlar-refused");
    const std::string path = c.make(scratch);
    ASSERT_FALSE(path.empty());
    const std::string refusal = "runtime folder " + path + ": " + c.why;
    EnvChanges env = {{"QUENLAR_RUNTIME_DIR", path}, {"PS1", "$ "}, {"ENV", std::nullopt}};

    // The session serves without a socket, and says why before it announces
    // itself (standard error joins standard output here, in order).
    Process process = spawn_quenlar_redirected("2>&1", kSessionArgs, SpawnOptions{env, -1});
    ASSERT_GT(process.pid, 0);
    const StopOnLeave stop(process.pid);
    std::string before;
    std::string line;
    while (!(line = read_line(process.out.get(), 10s)).empty() && !line.starts_with("VIVO CONNECT")) {
      before += line;
    }
    EXPECT_EQ(before, kBanner + "quenlar: the session cannot be listed, attached or ended by quenlar: " +
                          refusal + "\n");
    std::smatch announced;
    ASSERT_TRUE(std::regex_match(line, announced, std::regex(R"(VIVO CONNECT (\d+) (\S{22})\n)"))) << line;
    SessionClient client(announced[2], static_cast<std::uint16_t>(std::stoi(announced[1])));
    client.send_input(resize_to(80, 24));
    EXPECT_TRUE(runs(client, "served-anyway")) << screen_text(client.screen());

    // Each command says why and fails.
    const std::vector<std::string> commands[] = {{"list"}, {"attach"}, {"kill", "--all"}};
    for (const auto& command : commands) {
      SCOPED_TRACE(command.front());
      const Finished run = run_quenlar(command, SpawnOptions{env, -1});
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "quenlar: " + refusal + "\n");
    }
    // Nothing was made through the link, nor in a folder refused.
    if (std::filesystem::is_directory(scratch / "folder")) {
      EXPECT_EQ(entries_under(scratch / "folder"), std::set<std::string>{});
    }
  }
}

struct HostileRequest {
  const char* what;
  std::string sent;
  std::string answer;  // the first word of the one line it gets
};

TEST(ControlHostile, BadConnectionsLeaveTheSessionServing) {
  SessionFolder folder;
  ASSERT_TRUE(folder.ready());
  ServedSession session(folder);
  ASSERT_TRUE(session.ready());
  const pid_t pid = session.server.process.pid;
  const std::string path = folder.socket_of(pid);

  const HostileRequest cases[] = {
      {"a line of another protocol", "GET / HTTP/1.0\r\n", "error request"},
      {"bytes that are no text", std::string("\0\xff\x1b[2J\n", 7), "error request"},
      {"an attach of another version", "quenlar 0.0.0 attach\n", "error version"},
      {"a line longer than 4 KiB", std::string(5000, 'q'), "error too_long"},
      {"a line of 4 KiB and its end", std::string(4096, 'q') + "\n", "error too_long"},
      {"nothing", "", "error timeout"},
      {"half a request", "quenlar ", "error timeout"},
  };
  for (const HostileRequest& c : cases) {
    SCOPED_TRACE(c.what);
    ControlPeer peer;
    ASSERT_TRUE(peer.connect_within(path, 5s));
    ASSERT_TRUE(peer.send(c.sent));
    const auto answer = peer.read_until_closed(10s);
    ASSERT_TRUE(answer) << "the connection is still open";
    EXPECT_THAT(*answer, ::testing::StartsWith(c.answer + " "));
    EXPECT_THAT(*answer, ::testing::EndsWith("\n"));
    EXPECT_EQ(std::count(answer->begin(), answer->end(), '\n'), 1);
  }

  // Twenty at once: more than the session serves together; those it has
  // not taken wait in the backlog, and every one is answered.
  std::vector<ControlPeer> peers(20);
  for (auto& peer : peers) ASSERT_TRUE(peer.connect_within(path, 5s));
  for (const auto& peer : peers) ASSERT_TRUE(peer.send(request_line(ControlVerb::Info)));
  for (const auto& peer : peers) {
    const auto answer = peer.read_until_closed(10s);
    ASSERT_TRUE(answer) << "the connection is still open";
    EXPECT_THAT(*answer, ::testing::StartsWith("ok "));
  }

  EXPECT_NE(listed_pid(folder.list(), pid), nullptr);
  EXPECT_TRUE(runs(*session.client, "still-served")) << screen_text(session.client->screen());
  EXPECT_FALSE(session.server.exited());
}

}  // namespace
}  // namespace quenlar::e2e
