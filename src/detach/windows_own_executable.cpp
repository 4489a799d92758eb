// The running executable on Windows: its module's file name, which is also
// the file the session process starts from.
#include <algorithm>
#include <vector>

#include "src/common/windows_api.hpp"
#include "src/common/windows_error.hpp"
#include "src/common/windows_text.hpp"
#include "src/detach/own_executable.hpp"

namespace quenlar {
namespace {

// Long paths reach 32,767 characters; the buffer grows to that at most.
constexpr std::size_t kLongestPath = 32768;

}  // namespace

Result<std::string> own_executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return fail(last_windows_error());
    // A name that does not fit is cut to the buffer's size, without error on
    // some systems and with ERROR_INSUFFICIENT_BUFFER on others.
    if (length < buffer.size()) return from_wide_lossy(std::wstring_view(buffer.data(), length));
    if (buffer.size() >= kLongestPath) return fail(windows_error(ERROR_INSUFFICIENT_BUFFER));
    buffer.resize(std::min(buffer.size() * 2, kLongestPath));
  }
}

std::string session_program(const std::string& own_path) { return own_path; }

}  // namespace quenlar
