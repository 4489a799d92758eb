#pragma once
// What the system hands the program to name its open objects: a handle of a
// file, pipe or waitable object, a socket, and a process's id. On POSIX the
// first two are descriptors; on Windows a HANDLE and a SOCKET. This header
// is the one place that tells the two apart; code that only passes these
// values on needs nothing from the system's headers.

#include <cstdint>

namespace quenlar {

#if defined(_WIN32)
using NativeHandle = void*;                   // a HANDLE
using NativeSocket = std::uintptr_t;          // a SOCKET
inline constexpr NativeHandle kNoHandle = nullptr;
inline constexpr NativeSocket kNoSocket = ~NativeSocket{0};  // INVALID_SOCKET
// The system's functions report a missing handle as null or as
// INVALID_HANDLE_VALUE, depending on the function.
inline bool is_open_handle(NativeHandle handle) {
  return handle != nullptr && handle != reinterpret_cast<NativeHandle>(~std::uintptr_t{0});
}
inline bool is_open_socket(NativeSocket socket) { return socket != kNoSocket; }
#else
using NativeHandle = int;  // a file descriptor
using NativeSocket = int;  // a socket's descriptor
inline constexpr NativeHandle kNoHandle = -1;
inline constexpr NativeSocket kNoSocket = -1;
inline bool is_open_handle(NativeHandle handle) { return handle >= 0; }
inline bool is_open_socket(NativeSocket socket) { return socket >= 0; }
#endif

// A process's id as the system gives it (pid_t on POSIX, a DWORD on
// Windows); 0 names no process.
using ProcessId = std::uint32_t;

}  // namespace quenlar
