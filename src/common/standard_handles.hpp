#pragma once
// The process's standard input, output and error as the system names them
// now: descriptors 0 to 2 on POSIX; on Windows whatever the process's
// standard handles are at the call, none once they were released.

#include "src/common/native_handle.hpp"

namespace quenlar {

NativeHandle standard_input();
NativeHandle standard_output();
NativeHandle standard_error();

}  // namespace quenlar
