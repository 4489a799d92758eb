/*
 * Looks up the pseudo-console functions in kernel32 and in a conpty.dll loaded from the program's
 * or the system's folder, lets choose_pseudo_console pick a set, and wraps that set in
 * PseudoConsoleApi. The library handle is kept only when conpty.dll's functions are the ones
 * chosen; otherwise it is freed before load returns, so stored pointers never outlive their
 * module. The move constructor nulls the source's handle, so only one destructor frees it.
 * pseudo_console_flags leaves out cursor inheritance under wine and records a note when it does.
 */
#include "src/pty/windows_pseudo_console.hpp"

#include <optional>
#include <utility>

#include "src/pty/pseudo_console_choice.hpp"

namespace quenlar {
namespace {

PseudoConsoleEntries entries_of(HMODULE library) {
  const auto entry = [library](const char* name) {
    // GetProcAddress gives null for a missing name, which makes complete() false.
    return reinterpret_cast<EntryPoint>(::GetProcAddress(library, name));
  };
  return PseudoConsoleEntries{entry("CreatePseudoConsole"), entry("ResizePseudoConsole"),
                              entry("ClosePseudoConsole")};
}

// wine shows itself by an export of its ntdll.
bool running_under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

Result<PseudoConsoleApi> PseudoConsoleApi::load() {
  const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  // A missing kernel32 module gives all-null entries, so the choice then fails.
  const PseudoConsoleEntries system =
      kernel32 != nullptr ? entries_of(kernel32) : PseudoConsoleEntries{};
  // Only the program's folder and the system's are searched: a conpty.dll
  // in the current folder is never taken.
  HMODULE library = ::LoadLibraryExW(L"conpty.dll", nullptr,
                                     LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  std::optional<PseudoConsoleEntries> from_library;
  if (library != nullptr) from_library = entries_of(library);
  auto chosen = choose_pseudo_console(system, from_library);
  // Comparing the chosen set with the library's tells whether conpty.dll is in use; kernel32's set
  // or a failure leaves it unneeded.
  if (library != nullptr && (!chosen || *chosen != *from_library)) {
    ::FreeLibrary(library);
    library = nullptr;
  }
  // The error is returned only after the library was freed, so this failure path does not keep it
  // loaded.
  if (!chosen) return fail(std::move(chosen.error()));
  return PseudoConsoleApi(library, reinterpret_cast<Create>(chosen->create),
                          reinterpret_cast<Resize>(chosen->resize),
                          reinterpret_cast<Close>(chosen->close));
}

PseudoConsoleApi::PseudoConsoleApi(PseudoConsoleApi&& other) noexcept
    : library_(std::exchange(other.library_, nullptr)),
      create_(other.create_),
      resize_(other.resize_),
      close_(other.close_) {}

PseudoConsoleApi::~PseudoConsoleApi() {
  if (library_ != nullptr) ::FreeLibrary(library_);
}

HRESULT PseudoConsoleApi::create(COORD size, HANDLE input, HANDLE output, DWORD flags,
                                 PseudoConsoleHandle* console) const {
  return create_(size, input, output, flags, console);
}

HRESULT PseudoConsoleApi::resize(PseudoConsoleHandle console, COORD size) const {
  return resize_(console, size);
}

void PseudoConsoleApi::close(PseudoConsoleHandle console) const { close_(console); }

DWORD pseudo_console_flags(std::vector<std::string>& notes) {
  const DWORD others = kPseudoConsoleResizeQuirk | kPseudoConsoleWin32InputMode;
  if (running_under_wine()) {
    notes.emplace_back("pseudo console: wine detected, cursor inheritance left out");
    return others;
  }
  return kPseudoConsoleInheritCursor | others;
}

}  // namespace quenlar
