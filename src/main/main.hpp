#pragma once

namespace quenlar {

// The program's main: decides the process's role, parses the arguments, and
// either starts and relays the session process or serves the session itself.
// Returns the exit status for the endings that return; the others end the
// process directly.
int run_main(int argc, char** argv);

}  // namespace quenlar
