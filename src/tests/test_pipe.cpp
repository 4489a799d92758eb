/*
 * Reads back everything written to a test pipe by closing its writing end first, then reading
 * 4096-byte chunks until end or failure.
 */
#include "src/tests/test_pipe.hpp"

#include <array>

#include "src/common/handle_io.hpp"

namespace quenlar::testing {

std::string TestPipe::take_all() {
  write.reset();
  std::string text;
  std::array<char, 4096> buffer{};
  for (;;) {
    const auto got = read_some(read.get(), buffer);
    if (!got || *got == 0) return text;
    text.append(buffer.data(), *got);
  }
}

}  // namespace quenlar::testing
