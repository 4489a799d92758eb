// Writes and reads on Windows handles: WriteFile and ReadFile, which are never
// interrupted (Windows has no signals to interrupt them).
#include <algorithm>

#include "src/common/handle_io.hpp"
#include "src/common/windows_api.hpp"
#include "src/common/windows_error.hpp"

namespace quenlar {
namespace {

// WriteFile and ReadFile count in a DWORD; a longer span goes in pieces.
constexpr std::size_t kLargestTransfer = 1u << 30;

// Every byte: ERROR_SUCCESS, or the system's code of the failure.
DWORD write_every_byte(NativeHandle handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto piece = static_cast<DWORD>(std::min(bytes.size(), kLargestTransfer));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), piece, &written, nullptr)) return ::GetLastError();
    bytes.remove_prefix(written);
  }
  return ERROR_SUCCESS;
}

}  // namespace

Result<void> write_all(NativeHandle handle, std::string_view bytes) {
  // A standard handle the process never had, or has let go of, is null or
  // INVALID_HANDLE_VALUE; one that was closed under its value fails with
  // ERROR_INVALID_HANDLE. Output to either goes nowhere without error.
  if (!is_open_handle(handle)) return {};
  const DWORD code = write_every_byte(handle, bytes);
  if (code == ERROR_SUCCESS || code == ERROR_INVALID_HANDLE) return {};
  return fail(windows_error(code));
}

Result<WaitedWrite> write_all_interruptibly(NativeHandle handle, std::string_view bytes) {
  if (!is_open_handle(handle)) return fail(windows_error(ERROR_INVALID_HANDLE));
  if (const DWORD code = write_every_byte(handle, bytes); code != ERROR_SUCCESS) {
    return fail(windows_error(code));
  }
  return WaitedWrite::Written;
}

Result<std::size_t> read_some(NativeHandle handle, std::span<char> buffer) {
  const auto room = static_cast<DWORD>(std::min(buffer.size(), kLargestTransfer));
  DWORD got = 0;
  if (::ReadFile(handle, buffer.data(), room, &got, nullptr)) return got;
  // A pipe whose writers have all gone ends its stream so.
  const DWORD code = ::GetLastError();
  if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
  return fail(windows_error(code));
}

}  // namespace quenlar
