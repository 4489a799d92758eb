#pragma once
// The launching process's relay: start the session process, pass its
// standard error on, pick out its announcement, print it and leave.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "src/common/native_handle.hpp"
#include "src/common/standard_handles.hpp"
#include "src/detach/launcher.hpp"

namespace quenlar {

inline constexpr std::string_view kAnnouncementPrefix = "VIVO CONNECT ";

struct RelaySettings {
  // How long the session process has to announce before it is stopped.
  std::chrono::milliseconds deadline{10'000};
  NativeHandle stdout_handle = standard_output();
  NativeHandle stderr_handle = standard_error();
};

// Starts the command (asking to break away from a job first, then without
// when that is refused), relays its output and returns the launching
// process's exit status. `program_path` names the executable in errors.
// A session process that announced is left running, unless its announcement
// cannot be written or an interrupt (SIGINT or SIGTERM) ends the wait to
// write it: then it is stopped and the status is 1.
int launch_and_relay(ProcessLauncher& launcher,
                     const std::function<DetachedCommand()>& make_command,
                     std::string_view program_path, const RelaySettings& settings);

}  // namespace quenlar
