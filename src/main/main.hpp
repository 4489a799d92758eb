#pragma once

namespace quenlar {

// The program's main: parses the arguments and runs the launcher or the session.
int run_main(int argc, char** argv);

}  // namespace quenlar
