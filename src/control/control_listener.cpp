#include "src/control/control_listener.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "src/control/runtime_dir.hpp"

namespace quenlar {
namespace {

// Connections the kernel holds before the session accepts them: more than
// the session serves at once, so a burst of commands waits rather than fails.
constexpr int kListenBacklog = 16;

}  // namespace

Result<ControlListener> ControlListener::listen_at(std::string path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return fail("the path is too long for a socket");
  std::memcpy(address.sun_path, path.data(), path.size());

  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return fail(Error::last_os_error().context("socket"));
  ::unlink(path.c_str());
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return fail(Error::last_os_error().context("bind " + path));
  }
  ControlListener listener(std::move(fd), std::move(path));
  // The folder already keeps group and others out; the socket's own mode
  // keeps them out as well.
  if (::chmod(listener.path_.c_str(), 0600) != 0 || ::listen(listener.fd(), kListenBacklog) != 0) {
    return fail(Error::last_os_error().context("listen " + listener.path_));
  }
  return listener;
}

ControlListener& ControlListener::operator=(ControlListener&& other) noexcept {
  if (this != &other) {
    remove();
    fd_ = std::move(other.fd_);
    path_ = std::exchange(other.path_, std::string());
  }
  return *this;
}

ControlListener::~ControlListener() { remove(); }

void ControlListener::remove() {
  if (!path_.empty() && fd_) ::unlink(path_.c_str());
  path_.clear();
}

Result<ControlListener> listen_for_control() {
  auto folder = user_runtime_dir();
  if (!folder) return fail(folder.error());
  auto path = control_socket_path(*folder, ::getpid());
  if (!path) return fail(path.error());
  auto listener = ControlListener::listen_at(std::move(*path));
  if (!listener) return fail(std::move(listener.error()).context("control socket"));
  return listener;
}

}  // namespace quenlar
