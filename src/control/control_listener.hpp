#pragma once
// The session's listening control socket: a Unix stream socket at
// <runtime folder>/<pid>, mode 0600, removed again when the listener goes,
// however the session ends (every ending leaves the session loop through
// here; only a process killed outright leaves the socket behind).

#include <string>
#include <utility>

#include "src/common/error.hpp"
#include "src/common/unique_fd.hpp"

namespace quenlar {

class ControlListener {
 public:
  // Listens at the path; a socket already there is removed first, since a
  // path named by this process's pid can only be left over by a process that
  // had this pid before.
  static Result<ControlListener> listen_at(std::string path);

  ControlListener(ControlListener&& other) noexcept
      : fd_(std::move(other.fd_)), path_(std::exchange(other.path_, std::string())) {}
  ControlListener& operator=(ControlListener&& other) noexcept;
  ControlListener(const ControlListener&) = delete;
  ControlListener& operator=(const ControlListener&) = delete;
  ~ControlListener();

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }

 private:
  ControlListener(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  void remove();

  UniqueFd fd_;
  std::string path_;  // empty once moved from
};

// Makes the user's runtime folder and listens there under this process's
// pid. The error says why the session goes without a socket.
Result<ControlListener> listen_for_control();

}  // namespace quenlar
