#pragma once
// Files by their path, as the message of the day reads them.

#include <optional>
#include <string>

namespace quenlar {

// The separator a path is joined with: a slash on POSIX; on Windows a
// backslash, where a slash separates parts too.
#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
constexpr bool is_path_separator(char c) { return c == '\\' || c == '/'; }
#else
inline constexpr char kPathSeparator = '/';
constexpr bool is_path_separator(char c) { return c == '/'; }
#endif

// The whole contents; none when the file cannot be opened or read to its end.
std::optional<std::string> read_whole_file(const std::string& path);

// Whether anything is there under the path (following symbolic links).
bool path_exists(const std::string& path);

}  // namespace quenlar
