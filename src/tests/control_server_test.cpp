// The session's side of the control socket, driven with a clock of the
// test's own: every request gets one line, a peer that misbehaves gets one
// error line and is closed, a stranger gets nothing, and what a reply
// promised takes effect only once it went out.

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "src/common/version.hpp"
#include "src/control/control_server.hpp"
#include "src/control/session_report.hpp"
#include "tests/e2e/temp_dir.hpp"

namespace quenlar {
namespace {

// The pid the server puts in each reply; it matches the socket's name in the folder.
constexpr pid_t kPid = 4711;

// Records each verb twice, when a reply is built and when it has been fully sent, so tests can
// tell an answer from its delivery.
struct RecordingResponder final : ControlResponder {
  std::vector<ControlVerb> answered;
  std::vector<ControlVerb> delivered_verbs;
  ControlReply answer(const ControlRequest& request) override {
    answered.push_back(request.verb);
    return plain_reply(kPid);
  }
  void delivered(const ControlRequest& request) override { delivered_verbs.push_back(request.verb); }
};

class ControlServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.made());
    auto listener = ControlListener::listen_at(path_);
    ASSERT_TRUE(listener.has_value()) << listener.error().chain_text();
    // The listener binds the socket path before the server takes it, with the test's own uid as
    // the one whose peers it serves.
    server_.emplace(std::move(*listener), ::getuid(), kPid);
  }

  UniqueFd connect_peer() const {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path is copied without a terminator; the zeroed address supplies the NUL after it, which
    // needs the path to be shorter than sun_path.
    std::memcpy(address.sun_path, path_.data(), path_.size());
    EXPECT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return fd;
  }

  // What the peer got before the session closed the connection.
  static std::string read_all(const UniqueFd& fd) {
    std::string got;
    char buffer[512];
    pollfd entry{fd.get(), POLLIN, 0};
    // Reads until the peer is closed or no data comes within a second, so a reply that never
    // arrives costs one second rather than a hang.
    while (::poll(&entry, 1, 1000) > 0) {
      const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  // now is the test's own clock value, passed unchanged unless a test advances it.
  void serve(Instant now) { server_->serve(now, responder_); }

  e2e::TempDir folder_{"quenlar-control"};
  std::string path_ = folder_ / "4711";
  std::optional<ControlServer> server_;
  RecordingResponder responder_;
};

TEST_F(ControlServerTest, EachPeerGetsOneLine) {
  struct Case {
    std::string sent;
    std::string reply_start;
    bool answered;
  };
  const std::string version = std::string(kVersion);
  // A stale version may still read info but not attach or kill. A line of kRequestLineMax bytes
  // with no newline is too long, while one byte fewer plus a newline fits and is judged as a
  // malformed request instead.
  const Case cases[] = {
      {request_line(ControlVerb::Info), "ok ", true},
      {request_line(ControlVerb::Kill), "ok ", true},
      {"quenlar 0.0.1 info\n", "ok ", true},  // any version reads the facts
      {"quenlar 0.0.1 attach\n", "error version ", false},
      {"quenlar 0.0.1 kill\n", "error version ", false},
      {"GET / HTTP/1.0\n", "error request ", false},
      {std::string(kRequestLineMax, 'x'), "error too_long ", false},
      {std::string(kRequestLineMax - 1, 'x') + "\n", "error request ", false},
  };
  for (const Case& c : cases) {
    responder_.answered.clear();
    const UniqueFd peer = connect_peer();
    ASSERT_EQ(::send(peer.get(), c.sent.data(), c.sent.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(c.sent.size()));
    serve(0);
    const std::string got = read_all(peer);
    EXPECT_TRUE(got.starts_with(c.reply_start)) << c.sent.substr(0, 40) << " -> " << got;
    // Whatever was sent, each peer gets exactly one line and its connection is then closed.
    EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 1) << got;
    EXPECT_EQ(!responder_.answered.empty(), c.answered) << c.sent.substr(0, 40);
    EXPECT_EQ(server_->open_connections(), 0u);
  }
  // Only answered requests whose reply went out fully are delivered, in send order, so the version
  // and malformed cases add nothing.
  EXPECT_EQ(responder_.delivered_verbs,
            (std::vector<ControlVerb>{ControlVerb::Info, ControlVerb::Kill, ControlVerb::Info}));
}

TEST_F(ControlServerTest, ALineInPiecesIsOneRequestAndASilentPeerRunsOutOfTime) {
  const UniqueFd slow = connect_peer();
  const UniqueFd silent = connect_peer();
  const std::string line = request_line(ControlVerb::Info);
  ASSERT_EQ(::send(slow.get(), line.data(), 5, MSG_NOSIGNAL), 5);
  serve(0);
  EXPECT_EQ(server_->open_connections(), 2u);
  // The partial read at time 0 starts the peer's deadline, which therefore falls at
  // kControlRequestTime. The rest of the line, served one tick before it, is answered in time.
  EXPECT_EQ(server_->next_deadline(), kControlRequestTime);
  ASSERT_EQ(::send(slow.get(), line.data() + 5, line.size() - 5, MSG_NOSIGNAL),
            static_cast<ssize_t>(line.size() - 5));
  serve(kControlRequestTime - 1);
  EXPECT_TRUE(read_all(slow).starts_with("ok "));
  EXPECT_EQ(server_->open_connections(), 1u);

  // expire sends the silent peer an error timeout line and closes it because its deadline has
  // come; afterwards no deadline is pending.
  server_->expire(kControlRequestTime);
  EXPECT_TRUE(read_all(silent).starts_with("error timeout ")) << "the silent peer";
  EXPECT_EQ(server_->open_connections(), 0u);
  EXPECT_FALSE(server_->next_deadline().has_value());
}

TEST_F(ControlServerTest, ManyPeersAtOnceAreServedEightAtATime) {
  std::vector<UniqueFd> peers;
  for (int i = 0; i < 20; ++i) {
    peers.push_back(connect_peer());
    // The listener's backlog holds what the session has not accepted yet.
    if (i == 7) serve(0);
  }
  serve(0);
  EXPECT_EQ(server_->open_connections(), kControlConnectionsMax);
  // The listener is not polled while eight are open.
  EXPECT_EQ(server_->wait_handles().size(), kControlConnectionsMax);

  const std::string line = request_line(ControlVerb::Info);
  for (const auto& peer : peers) {
    ASSERT_EQ(::send(peer.get(), line.data(), line.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(line.size()));
  }
  // With only eight open at a time, the rest are accepted as slots free, so several serve rounds
  // are needed; at most four are tried.
  for (int round = 0; round < 4 && responder_.answered.size() < peers.size(); ++round) serve(0);
  EXPECT_EQ(responder_.answered.size(), peers.size());
  for (const auto& peer : peers) EXPECT_TRUE(read_all(peer).starts_with("ok "));
  // Once every peer is served and closed, only the listener is waited on again.
  EXPECT_EQ(server_->wait_handles().size(), 1u);
}

TEST_F(ControlServerTest, APeerOfAnotherUserGetsNothing) {
  const passwd* nobody = ::getpwnam("nobody");
  // The test needs root because the child must switch to the user nobody to be a stranger.
  if (::getuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root and the user nobody";
  // Reachable for the test's stranger; the session's own folder never is.
  ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path_.c_str(), 0666), 0);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    // The group is dropped before the user, since after setuid the child could no longer change
    // its group. Exit 2 marks a failed switch and 3 a failed write.
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(2);
    const UniqueFd peer = connect_peer();
    const std::string line = request_line(ControlVerb::Info);
    (void)::send(peer.get(), line.data(), line.size(), MSG_NOSIGNAL);
    const std::string got = read_all(peer);
    ::_exit(::write(ends[1], got.data(), got.size()) < 0 ? 3 : 0);
  }
  ::close(ends[1]);
  const UniqueFd from_child(ends[0]);
  pollfd entry{from_child.get(), POLLIN, 0};
  // The parent keeps serving in 10 ms steps, for about two seconds at most, until the pipe turns
  // readable or is closed by the child's exit.
  for (int i = 0; i < 200 && ::poll(&entry, 1, 10) == 0; ++i) serve(0);
  serve(0);
  const std::string got = read_all(from_child);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // A stranger gets no line at all, and the responder is never asked.
  EXPECT_EQ(got, "");
  EXPECT_TRUE(responder_.answered.empty());
}

TEST_F(ControlServerTest, TheSocketGoesWithTheServer) {
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // The socket is made with mode 0600 and is unlinked when the server is destroyed.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  server_.reset();
  EXPECT_NE(::stat(path_.c_str(), &info), 0);
}

}  // namespace
}  // namespace quenlar
