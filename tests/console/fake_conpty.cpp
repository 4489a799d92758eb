// A conpty.dll for the tests: its three pseudo-console functions forward to
// kernel32's, and creating a pseudo console first makes the file named by
// QUENLAR_TEST_CONPTY_MARK (when that is set), so that a test sees which of
// the two was used.
#include <windows.h>

namespace {

using PseudoConsole = void*;
using Create = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, PseudoConsole*);
using Resize = HRESULT(WINAPI*)(PseudoConsole, COORD);
using Close = void(WINAPI*)(PseudoConsole);

template <class Function>
Function from_kernel32(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name)));
}

void leave_mark() {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableW(L"QUENLAR_TEST_CONPTY_MARK", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const HANDLE mark = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (mark != INVALID_HANDLE_VALUE) ::CloseHandle(mark);
}

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT WINAPI CreatePseudoConsole(COORD size, HANDLE input, HANDLE output,
                                                         DWORD flags, PseudoConsole* console) {
  leave_mark();
  const auto create = from_kernel32<Create>("CreatePseudoConsole");
  if (create == nullptr) return E_NOTIMPL;
  return create(size, input, output, flags, console);
}

__declspec(dllexport) HRESULT WINAPI ResizePseudoConsole(PseudoConsole console, COORD size) {
  const auto resize = from_kernel32<Resize>("ResizePseudoConsole");
  if (resize == nullptr) return E_NOTIMPL;
  return resize(console, size);
}

__declspec(dllexport) void WINAPI ClosePseudoConsole(PseudoConsole console) {
  const auto close = from_kernel32<Close>("ClosePseudoConsole");
  if (close != nullptr) close(console);
}

}  // extern "C"
