#pragma once
// Sole ownership of a POSIX file descriptor: on POSIX a handle is a
// descriptor, and code that deals in descriptors names its owner so.

#include "src/common/unique_handle.hpp"

namespace quenlar {

using UniqueFd = UniqueHandle;

}  // namespace quenlar
