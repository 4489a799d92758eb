#pragma once
// Files by their path, as the message of the day reads them.

#include <optional>
#include <string>

namespace quenlar {

// The whole contents; none when the file cannot be opened or read to its end.
std::optional<std::string> read_whole_file(const std::string& path);

// Whether anything is there under the path (following symbolic links).
bool path_exists(const std::string& path);

}  // namespace quenlar
