#pragma once
// Login records as the tests read them: the utempter helper the library runs,
// the utmp file made where a container lacks it, and the line `who` prints
// for a terminal.

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>
#include <utempter.h>
#include <utmp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "src/common/unique_fd.hpp"

namespace quenlar::e2e {

// The helper the library runs: Debian installs it in a "utempter" folder
// beside the library.
inline std::filesystem::path helper_path() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&::utempter_add_record), &info) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  return std::filesystem::path(info.dli_fname).parent_path() / "utempter" / "utempter";
}

// Makes the utmp file as systemd-tmpfiles does at boot (root:utmp, 0664). It
// is made aside and linked into place, so that tests running at the same
// time never see it half made; it stays, as they may be using it.
inline std::string make_utmp() {
  const std::filesystem::path target = _PATH_UTMP;
  const std::filesystem::path aside = std::filesystem::path(target).replace_filename(
      "utmp.quenlar-test-" + std::to_string(::getpid()));
  const UniqueFd fd(::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664));
  if (!fd) return "create " + aside.string() + ": " + std::strerror(errno);
  const group* utmp_group = ::getgrnam("utmp");
  const gid_t gid = utmp_group != nullptr ? utmp_group->gr_gid : 0;
  std::string failure;
  if (::fchown(fd.get(), 0, gid) != 0 || ::fchmod(fd.get(), 0664) != 0) {
    failure = "set owner and mode of " + aside.string() + ": " + std::strerror(errno);
  } else if (::link(aside.c_str(), target.c_str()) != 0 && errno != EEXIST) {
    failure = "link " + target.string() + ": " + std::strerror(errno);
  }
  ::unlink(aside.c_str());
  return failure;
}

// The line `who` prints for the terminal ("root pts/3 2026-01-02 03:04
// (host)"), without its line end; empty when it prints none.
inline std::string who_line(const std::string& terminal) {
  const std::string line_name = std::filesystem::path(terminal).lexically_relative("/dev").string();
  std::unique_ptr<FILE, int (*)(FILE*)> who(::popen("who", "r"), ::pclose);
  if (!who) return {};
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, who.get()) != nullptr) {
    std::string line(buffer);
    if (line.ends_with('\n')) line.pop_back();
    std::istringstream fields(line);
    std::string user;
    std::string name;
    fields >> user >> name;
    if (name == line_name) return line;
  }
  return {};
}

// Why the records cannot be written here, the one case a test skips: the
// helper is missing, or utmp is and only root could make it. Empty when they
// can be.
inline std::string login_records_unavailable() {
  const std::filesystem::path helper = helper_path();
  if (helper.empty() || ::access(helper.c_str(), X_OK) != 0) {
    return "the utempter helper " + helper.string() +
           " is missing (scripts/install-deps installs libutempter-dev)";
  }
  if (!std::filesystem::exists(_PATH_UTMP) && ::geteuid() != 0) {
    return std::string(_PATH_UTMP) +
           " is missing (systemd-tmpfiles makes it at boot), and only root can make it";
  }
  return {};
}

// Makes utmp when it is missing; what failed, or empty.
inline std::string make_utmp_if_missing() {
  return std::filesystem::exists(_PATH_UTMP) ? std::string() : make_utmp();
}

}  // namespace quenlar::e2e
