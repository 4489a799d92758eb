// The session process's name on POSIX: the calling thread's, which is the
// process's own for the main thread.
#include <sys/prctl.h>

#include "src/common/version.hpp"
#include "src/main/startup.hpp"

namespace quenlar {

void name_session_process() { ::prctl(PR_SET_NAME, kProgramName.data(), 0, 0, 0); }

}  // namespace quenlar
