// Closing on POSIX: handles and sockets are both descriptors.
#include <unistd.h>

#include "src/common/unique_handle.hpp"

namespace quenlar {

void close_native_handle(NativeHandle handle) { ::close(handle); }

void close_native_socket(NativeSocket socket) { ::close(socket); }

}  // namespace quenlar
