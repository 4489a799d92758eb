// The standard handles at start and at the release, on Windows. No later
// handle ever takes the place of a missing standard one there, so nothing
// needs filling in.
#include "src/common/standard_handles.hpp"
#include "src/common/windows_api.hpp"
#include "src/main/standard_handle_setup.hpp"

namespace quenlar {

OpenStandardHandles look_at_standard_handles() {
  return {is_open_handle(standard_input()), is_open_handle(standard_output()),
          is_open_handle(standard_error())};
}

Result<void> fill_closed_standard_handles(const OpenStandardHandles& /*found*/) { return {}; }

// Input, output and error in this order: each standard handle set to none,
// then the old one closed when it was one. -v has no effect on Windows, so
// nothing is kept.
Result<void> release_standard_handles(std::optional<UniqueHandle> /*kept_stderr*/) {
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE old = ::GetStdHandle(which);
    ::SetStdHandle(which, nullptr);
    if (is_open_handle(old)) ::CloseHandle(old);
  }
  return {};
}

}  // namespace quenlar
