// Closing on Windows: CloseHandle for handles, closesocket for sockets.
#include "src/common/unique_handle.hpp"
#include "src/common/windows_api.hpp"

namespace quenlar {

void close_native_handle(NativeHandle handle) { ::CloseHandle(handle); }

void close_native_socket(NativeSocket socket) { ::closesocket(static_cast<SOCKET>(socket)); }

}  // namespace quenlar
