#include "src/main/motd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "src/common/unique_fd.hpp"

namespace quenlar {
namespace {

std::optional<std::string> read_whole_file(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::nullopt;
  std::string contents;
  std::array<char, 8192> buffer{};
  while (true) {
    const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) return contents;
    contents.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

bool path_exists(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string hushlogin_path(std::string_view home) {
  std::string path(home);
  if (!path.empty() && path.back() != '/') path += '/';
  return path + ".hushlogin";
}

std::string lf_to_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::optional<std::string> read_message_of_the_day(bool has_command,
                                                   const std::optional<std::string>& home,
                                                   const MotdFiles& files) {
  if (has_command || !home || path_exists(hushlogin_path(*home))) return std::nullopt;
  std::string message;
  for (const auto& path : files.dynamic) {
    if (auto part = read_whole_file(path)) {
      message = std::move(*part);
      break;
    }
  }
  if (auto part = read_whole_file(files.fixed)) message += *part;
  if (message.empty()) return std::nullopt;
  return lf_to_crlf(message);
}

}  // namespace quenlar
