/*
 * Creates a close-on-exec pipe for tests, each end owned by a UniqueHandle, or an empty one on
 * failure.
 */
#include <fcntl.h>
#include <unistd.h>

#include "src/tests/test_pipe.hpp"

namespace quenlar::testing {

TestPipe TestPipe::make() {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  return {UniqueHandle(ends[0]), UniqueHandle(ends[1])};
}

}  // namespace quenlar::testing
