// On Windows the standard handles are asked for at each call: the process may
// have set them to none since (see release_standard_handles).
#include "src/common/standard_handles.hpp"
#include "src/common/windows_api.hpp"

namespace quenlar {

NativeHandle standard_input() { return ::GetStdHandle(STD_INPUT_HANDLE); }
NativeHandle standard_output() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }
NativeHandle standard_error() { return ::GetStdHandle(STD_ERROR_HANDLE); }

}  // namespace quenlar
