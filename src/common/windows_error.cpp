/*
 * Turns a Windows error code into an Error with the system's message in UTF-8 and the code
 * appended. last_windows_error passes the thread's last code through the same path.
 */
#include "src/common/windows_error.hpp"

#include <string>

#include "src/common/windows_api.hpp"
#include "src/common/windows_text.hpp"

namespace quenlar {

Error windows_error(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) text = from_wide_lossy(std::wstring_view(buffer, length));
  // FORMAT_MESSAGE_ALLOCATE_BUFFER has the system allocate the buffer, so LocalFree releases it
  // once the text is copied out.
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty()) text = "unknown error";
  return Error(text + " (os error " + std::to_string(code) + ")");
}

Error last_windows_error() { return windows_error(::GetLastError()); }

}  // namespace quenlar
