// On POSIX the standard handles are descriptors 0 to 2, for the whole life
// of the process.
#include <unistd.h>

#include "src/common/standard_handles.hpp"

namespace quenlar {

NativeHandle standard_input() { return STDIN_FILENO; }
NativeHandle standard_output() { return STDOUT_FILENO; }
NativeHandle standard_error() { return STDERR_FILENO; }

}  // namespace quenlar
