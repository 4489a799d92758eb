/*
 * Builds the message of the day. It is skipped for a command, a missing HOME or a .hushlogin, and
 * is otherwise read from files and converted to CR LF.
 */
#include "src/main/motd.hpp"

#include "src/common/files.hpp"

namespace quenlar {

std::string hushlogin_path(std::string_view home) {
  std::string path(home);
  // A trailing separator gets none added; an empty HOME yields a bare ".hushlogin".
  if (!path.empty() && !is_path_separator(path.back())) path += kPathSeparator;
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
  // Only the first readable dynamic file counts; the fixed file is appended after it.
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
