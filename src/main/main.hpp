#pragma once

#include <string>
#include <vector>

namespace quenlar {

// The program's main: decides the process's role, parses the arguments, and
// either starts and relays the session process or serves the session itself.
// Returns the exit status for the endings that return; the others end the
// process directly. `arguments` are the process's own, its name first.
int run_main(std::vector<std::string> arguments);

}  // namespace quenlar
