// On POSIX a shell's environment starts as the process environment.
#include "src/pty/shell_environment.hpp"

extern char** environ;

namespace quenlar {

EnvPairs base_environment() { return parse_environ(environ); }

}  // namespace quenlar
