#include "src/main/startup.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>

#include "src/common/unique_fd.hpp"
#include "src/common/version.hpp"
#include "src/detach/kept_stderr.hpp"

namespace quenlar {

bool take_marker(std::string_view name) {
  const std::string key(name);
  const char* value = std::getenv(key.c_str());
  if (value == nullptr || std::string_view(value) != "1") return false;
  ::unsetenv(key.c_str());
  return true;
}

void name_session_process() { ::prctl(PR_SET_NAME, kProgramName.data(), 0, 0, 0); }

std::string banner_line() {
  return std::string(kNameAndVersion) + " (serves in place of vivo-server)\n";
}

std::string announcement_line(std::uint16_t port, std::string_view key) {
  return "VIVO CONNECT " + std::to_string(port) + " " + std::string(key) + "\n";
}

std::vector<std::pair<std::string, std::string>> shell_extra_environment(const Options& options) {
  auto env = options.env;
  constexpr std::uint32_t kFullColorCount = 256;
  env.emplace_back("TERM", options.colors == kFullColorCount ? "xterm-256color" : "xterm");
  return env;
}

Result<void> release_standard_handles(std::optional<UniqueFd> kept_stderr) {
  UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null) return fail(Error::last_os_error().context("opening /dev/null"));
  const bool keeps_stderr = kept_stderr.has_value();
  if (keeps_stderr) {
    const UniqueFd writer = nonblocking_writer(std::move(*kept_stderr));
    if (::dup2(writer.get(), STDERR_FILENO) < 0) {
      return fail(Error::last_os_error().context("dup2"));
    }
  }
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fd == STDERR_FILENO && keeps_stderr) continue;
    if (null.get() == fd) {
      // open() took a free standard number: keep it there, open across exec.
      ::fcntl(fd, F_SETFD, 0);
      continue;
    }
    if (::dup2(null.get(), fd) < 0) return fail(Error::last_os_error().context("dup2"));
  }
  if (null.get() <= STDERR_FILENO) null.release();
  return {};
}

}  // namespace quenlar
