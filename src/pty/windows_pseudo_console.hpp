#pragma once
// The system's pseudo console for the windows_* files: its three functions,
// looked up when a shell starts (pseudo_console_choice.hpp says which
// library's), and the flags it is made with. Declared here from what the
// program uses, as the toolchain's headers hold them only for newer targets.

#include <string>
#include <vector>

#include "src/common/error.hpp"
#include "src/common/windows_api.hpp"

namespace quenlar {

using PseudoConsoleHandle = void*;  // an HPCON

// CreatePseudoConsole's flags: the console host starts at the terminal's
// cursor (it asks with ESC[6n and waits for the answer), resizes the way a
// terminal expects, and may ask the terminal for win32-input-mode keys
// (ESC[?9001h), taking plain VT input otherwise.
inline constexpr DWORD kPseudoConsoleInheritCursor = 0x1;
inline constexpr DWORD kPseudoConsoleResizeQuirk = 0x2;
inline constexpr DWORD kPseudoConsoleWin32InputMode = 0x4;

// PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE: attribute 22, an input.
inline constexpr DWORD_PTR kPseudoConsoleAttribute = 22 | PROC_THREAD_ATTRIBUTE_INPUT;

// The chosen library's functions; a conpty.dll stays loaded while they are
// held.
class PseudoConsoleApi {
 public:
  // Fails with the text of kNoPseudoConsoleText when the system lacks them.
  static Result<PseudoConsoleApi> load();
  PseudoConsoleApi(PseudoConsoleApi&& other) noexcept;
  PseudoConsoleApi& operator=(PseudoConsoleApi&&) = delete;
  PseudoConsoleApi(const PseudoConsoleApi&) = delete;
  ~PseudoConsoleApi();

  HRESULT create(COORD size, HANDLE input, HANDLE output, DWORD flags,
                 PseudoConsoleHandle* console) const;
  HRESULT resize(PseudoConsoleHandle console, COORD size) const;
  void close(PseudoConsoleHandle console) const;

 private:
  using Create = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, PseudoConsoleHandle*);
  using Resize = HRESULT(WINAPI*)(PseudoConsoleHandle, COORD);
  using Close = void(WINAPI*)(PseudoConsoleHandle);
  PseudoConsoleApi(HMODULE library, Create create_function, Resize resize_function,
                   Close close_function)
      : library_(library), create_(create_function), resize_(resize_function), close_(close_function) {}

  HMODULE library_;  // conpty.dll when its functions are used; else null
  Create create_;
  Resize resize_;
  Close close_;
};

// The flags a pseudo console is made with here: all three, but under wine,
// whose console host refuses to inherit the cursor and quits. `notes` gets
// a line for the debug log when a flag is left out.
DWORD pseudo_console_flags(std::vector<std::string>& notes);

}  // namespace quenlar
