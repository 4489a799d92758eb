#pragma once
// Which library's pseudo-console functions the Windows program uses:
// conpty.dll's when it is there with all three, else kernel32's. The system
// must have them in kernel32 either way (Windows 10 October 2018 and newer
// do); without them the program cannot start a shell. Pure, so both
// platforms' builds test it with made-up lookups.

#include <optional>
#include <string_view>

#include "src/common/error.hpp"

namespace quenlar {

// A function's address as a library lookup gives it; null when the library
// lacks it.
using EntryPoint = void (*)();

// CreatePseudoConsole, ResizePseudoConsole and ClosePseudoConsole.
struct PseudoConsoleEntries {
  EntryPoint create = nullptr;
  EntryPoint resize = nullptr;
  EntryPoint close = nullptr;

  bool complete() const { return create != nullptr && resize != nullptr && close != nullptr; }
  friend bool operator==(const PseudoConsoleEntries&, const PseudoConsoleEntries&) = default;
};

inline constexpr std::string_view kNoPseudoConsoleText =
    "this system does not support conpty.  Windows 10 October 2018 or newer is required";

// `conpty_dll` is none when the library did not load. Fails with
// kNoPseudoConsoleText when kernel32 lacks any of the three.
Result<PseudoConsoleEntries> choose_pseudo_console(
    const PseudoConsoleEntries& kernel32, const std::optional<PseudoConsoleEntries>& conpty_dll);

}  // namespace quenlar
