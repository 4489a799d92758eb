/*
 * Makes an anonymous pipe whose ends children don't inherit; a failed creation gives a default
 * TestPipe.
 */
#include "src/common/windows_api.hpp"
#include "src/tests/test_pipe.hpp"

namespace quenlar::testing {

TestPipe TestPipe::make() {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!::CreatePipe(&read, &write, nullptr, 0)) return {};
  return {UniqueHandle(read), UniqueHandle(write)};
}

}  // namespace quenlar::testing
