/*
 * Fails unless kernel32 has all three functions; then takes conpty.dll's set when it loaded
 * complete, else kernel32's.
 */
#include "src/pty/pseudo_console_choice.hpp"

#include <string>

namespace quenlar {

Result<PseudoConsoleEntries> choose_pseudo_console(
    const PseudoConsoleEntries& kernel32, const std::optional<PseudoConsoleEntries>& conpty_dll) {
  if (!kernel32.complete()) return fail(std::string(kNoPseudoConsoleText));
  if (conpty_dll && conpty_dll->complete()) return *conpty_dll;
  return kernel32;
}

}  // namespace quenlar
