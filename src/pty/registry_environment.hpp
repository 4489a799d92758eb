#pragma once
// The Windows shell's base environment: the process environment with the
// values of the registry's environment keys laid over it, the system's
// (HKLM\System\CurrentControlSet\Control\Session Manager\Environment) and
// then the user's (HKCU\Environment), as Windows builds a new logon's
// environment. Pure text, so both platforms' builds test the rules; names
// compare without regard to case on both, as they do on Windows.

#include <string>
#include <string_view>
#include <vector>

#include "src/pty/pty.hpp"

namespace quenlar {

struct RegistryValue {
  std::string name;
  std::string data;
  bool expandable = false;  // REG_EXPAND_SZ: its %NAME% references are expanded
};

// `text` with each %NAME% whose NAME is set in `env` replaced by its value.
// Any other % stays as it is: a reference to an unset name is kept whole,
// and its closing % may open the next reference.
std::string expand_references(std::string_view text, const EnvPairs& env);

// `process` with each system value set, except USERNAME (the system's is
// the machine's own, never the user's), then each user value set, except
// that the user's PATH goes after the PATH so far, behind a ";". Within each
// key the plain values come first and the expandable ones after them, each
// expanded against the environment as it stands when it comes, so that one
// may name a plain value of its own key whatever the registry's order.
// Setting a name replaces the first entry of that name in place and drops
// its later copies; a new name goes at the end.
EnvPairs merge_registry_environment(EnvPairs process, const std::vector<RegistryValue>& system,
                                    const std::vector<RegistryValue>& user);

}  // namespace quenlar
