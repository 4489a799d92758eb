#pragma once
// A pipe for tests that catch what a piece of the program writes to a handle
// (the debug log's standard error, say): one implementation per platform.

#include <string>

#include "src/common/unique_handle.hpp"

namespace quenlar::testing {

struct TestPipe {
  UniqueHandle read;
  UniqueHandle write;

  // Neither end is inherited by processes the test starts; both invalid when
  // the system has no pipe to give.
  static TestPipe make();

  // Closes the writing end and reads everything written until then.
  std::string take_all();
};

}  // namespace quenlar::testing
