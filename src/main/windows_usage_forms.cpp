// The Windows program has no control channel yet, so no command reaches a
// session besides its own: the usage text is its 31 lines alone.
#include "src/main/usage.hpp"

namespace quenlar {

std::string_view usage_command_forms() { return {}; }

std::string_view usage_host_settings() { return {}; }

}  // namespace quenlar
