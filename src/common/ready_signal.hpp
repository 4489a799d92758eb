#pragma once
// A flag that a thread raises for the session loop, which waits on it beside
// its socket: its wait handle is ready to read while the flag is up. On POSIX
// an eventfd; on Windows a manual-reset event.

#include "src/common/error.hpp"
#include "src/common/unique_handle.hpp"

namespace quenlar {

class ReadySignal {
 public:
  static Result<ReadySignal> make();

  // From any thread; raising a raised flag or lowering a lowered one does
  // nothing.
  void raise();
  void lower();
  NativeHandle wait_handle() const { return handle_.get(); }

 private:
  explicit ReadySignal(UniqueHandle handle) : handle_(std::move(handle)) {}

  UniqueHandle handle_;
};

}  // namespace quenlar
