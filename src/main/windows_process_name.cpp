// On Windows the session process keeps the name of its executable file.
#include "src/main/startup.hpp"

namespace quenlar {

void name_session_process() {}

}  // namespace quenlar
