// Files on Windows: paths are UTF-8 here and UTF-16 for the system's wide
// functions.
#include <array>

#include "src/common/files.hpp"
#include "src/common/unique_handle.hpp"
#include "src/common/windows_api.hpp"
#include "src/common/windows_text.hpp"

namespace quenlar {

std::optional<std::string> read_whole_file(const std::string& path) {
  // A folder cannot be opened so (that takes FILE_FLAG_BACKUP_SEMANTICS),
  // and counts as a file that cannot be read.
  UniqueHandle file(::CreateFileW(to_wide(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string contents;
  std::array<char, 8192> buffer{};
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      return std::nullopt;
    }
    if (got == 0) return contents;
    contents.append(buffer.data(), got);
  }
}

bool path_exists(const std::string& path) {
  return ::GetFileAttributesW(to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace quenlar
