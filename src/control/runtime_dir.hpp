#pragma once
// The runtime folder of the user's sessions: each session's control socket
// is <folder>/<pid>. It is private to the user: made with mode 0700, and
// refused when it is a symbolic link, not a folder, owned by someone else, or
// open in any way to group or others, since a socket there hands out the
// keys of the user's sessions.

#include <sys/types.h>

#include <string>

#include "src/common/error.hpp"
#include "src/main/environment.hpp"

namespace quenlar {

// The folder: $QUENLAR_RUNTIME_DIR; else $XDG_RUNTIME_DIR/quenlar when that
// is set and absolute; else /tmp/quenlar-<uid>.
std::string runtime_dir_path(const EnvReader& env, uid_t uid);

// Makes the folder when it is missing (its parent must exist), then checks
// it. The error names the folder and why it is refused.
Result<void> prepare_runtime_dir(const std::string& path, uid_t uid);

// The folder of this process's user, made and checked.
Result<std::string> user_runtime_dir();

// "<folder>/<pid>", or an error when the path is too long for a socket.
Result<std::string> control_socket_path(const std::string& folder, pid_t pid);

}  // namespace quenlar
