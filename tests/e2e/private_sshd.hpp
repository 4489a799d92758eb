#pragma once
// A private SSH server for a test: /usr/sbin/sshd on a free loopback port,
// with a host key and a user key the test makes, its own configuration (key
// login only, no PAM), pid file and log, all in a scratch folder. It is
// stopped by its pid when the test leaves, and `ssh_command` gives the
// command line of a login to it as the test's user.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/common/unique_fd.hpp"
#include "tests/e2e/e2e_support.hpp"
#include "tests/e2e/startup_process.hpp"
#include "tests/e2e/temp_dir.hpp"

namespace quenlar::e2e {

class PrivateSshd {
 public:
  // sshd re-executes itself for each connection, so it must be started by
  // its absolute path.
  static constexpr const char* kProgram = "/usr/sbin/sshd";

  // Why no sshd can run here, when none can.
  static std::optional<std::string> why_not() {
    if (::geteuid() != 0) return "sshd can serve logins only when the test runs as root";
    if (::access(kProgram, X_OK) != 0) {
      return std::string(kProgram) + " is not installed (scripts/install-deps installs it)";
    }
    return std::nullopt;
  }

  // Makes the keys and starts sshd; `started()` tells whether it listens.
  PrivateSshd() {
    // The folder sshd's unprivileged child confines itself to; the
    // openssh-server package makes it only when its service starts.
    ::mkdir("/run/sshd", 0755);
    if (!make_key(dir_ / "host_key") || !make_key(dir_ / "user_key")) return;
    write_file(dir_ / "authorized_keys", read_file(dir_ / "user_key.pub"));
    // A port that was just free may be taken before sshd binds it: try anew.
    constexpr int kTries = 5;
    for (int attempt = 0; attempt < kTries && !started(); ++attempt) start(free_loopback_port());
  }
  ~PrivateSshd() { stop(); }
  PrivateSshd(const PrivateSshd&) = delete;
  PrivateSshd& operator=(const PrivateSshd&) = delete;

  bool started() const { return pid_ > 0; }
  std::uint16_t port() const { return port_; }
  // What sshd logged, for the failure messages.
  std::string log() const { return read_file(dir_ / "sshd.log"); }

  // ssh with the options, logging in to 127.0.0.1 as this user with the
  // test's key (no system or user configuration read, the host key taken as
  // it comes), then running the remote words.
  std::vector<std::string> ssh_command(const std::vector<std::string>& options,
                                       const std::vector<std::string>& remote) const {
    std::vector<std::string> command = {find_on_path("ssh").value_or("/usr/bin/ssh"),
                                        "-F", "/dev/null",
                                        "-p", std::to_string(port_),
                                        "-i", dir_ / "user_key",
                                        "-o", "IdentitiesOnly=yes",
                                        "-o", "BatchMode=yes",
                                        "-o", "StrictHostKeyChecking=no",
                                        "-o", "UserKnownHostsFile=" + (dir_ / "known_hosts"),
                                        "-o", "LogLevel=ERROR"};
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), {"127.0.0.1", "--"});
    command.insert(command.end(), remote.begin(), remote.end());
    return command;
  }

 private:
  // How long sshd has to start listening.
  static constexpr auto kStartLimit = std::chrono::seconds(10);

  bool make_key(const std::string& path) const {
    const auto keygen = find_on_path("ssh-keygen");
    if (!keygen) return false;
    return run_program({*keygen, "-q", "-t", "ed25519", "-N", "", "-f", path}).status == 0;
  }

  static std::uint16_t free_loopback_port() {
    const UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = loopback_address(0);
    socklen_t length = sizeof(address);
    if (::bind(probe.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return 0;
    }
    return ntohs(address.sin_port);
  }

  void start(std::uint16_t port) {
    if (port == 0) return;
    write_file(dir_ / "sshd_config",
               "Port " + std::to_string(port) + "\n" +
                   "ListenAddress 127.0.0.1\n"
                   "HostKey " + (dir_ / "host_key") + "\n" +
                   "PidFile " + (dir_ / "sshd.pid") + "\n" +
                   "AuthorizedKeysFile " + (dir_ / "authorized_keys") + "\n" +
                   "PubkeyAuthentication yes\n"
                   "PasswordAuthentication no\n"
                   "KbdInteractiveAuthentication no\n"
                   "UsePAM no\n"
                   "PermitRootLogin prohibit-password\n"
                   // The scratch folder lies in the world-writable /tmp.
                   "StrictModes no\n"
                   "PrintMotd no\n"
                   "PrintLastLog no\n"
                   // bash run for an SSH command reads the user's ~/.bashrc
                   // unless it is a nested shell: the logins run none of the
                   // user's start files, whose work is no part of the
                   // server's start-up (root's here takes about a second).
                   "SetEnv SHLVL=1\n");
    std::filesystem::remove(dir_ / "sshd.log");
    // -D: sshd stays this test's child, so its pid is the one to stop. Its
    // log goes to the file; its output pipes stay open, unread, with it.
    process_ = spawn_program(
        {kProgram, "-D", "-f", dir_ / "sshd_config", "-E", dir_ / "sshd.log"});
    if (process_.pid < 0) return;
    const std::string listening = "Server listening on 127.0.0.1 port " + std::to_string(port);
    const auto listens = [&] { return log().find(listening) != std::string::npos; };
    wait_until([&] { return listens() || !still_running(process_.pid); }, kStartLimit);
    if (!listens()) {
      ::kill(process_.pid, SIGKILL);
      ::waitpid(process_.pid, nullptr, 0);
      return;
    }
    pid_ = process_.pid;
    port_ = port;
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!wait_exit(pid_, kStartLimit)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  TempDir dir_;
  Process process_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace quenlar::e2e
