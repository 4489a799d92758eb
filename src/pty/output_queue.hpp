#pragma once
// The bounded queue of shell output between the reader thread and the loop.
// A ready signal mirrors "a chunk or the end waits", so the loop can wait on
// it next to its socket.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "src/common/error.hpp"
#include "src/common/ready_signal.hpp"
#include "src/pty/pty.hpp"

namespace quenlar {

class OutputQueue {
 public:
  static Result<std::unique_ptr<OutputQueue>> make(std::size_t capacity);

  // Reader side. Waits while the queue is full; false once the queue was
  // stopped (the chunk is dropped then).
  bool push(std::string chunk);
  // Reader side: no more output. The loop sees the end after the chunks left.
  void close();

  // Loop side: the next chunk, nothing, or the end; never waits.
  PtyOutput take();
  NativeHandle ready_handle() const { return ready_.wait_handle(); }

  // Owner side, when the loop goes away: wakes a waiting push and refuses
  // every later one.
  void stop();

 private:
  OutputQueue(std::size_t capacity, ReadySignal ready)
      : capacity_(capacity), ready_(std::move(ready)) {}
  void set_ready(bool ready);  // with mutex_ held

  const std::size_t capacity_;
  ReadySignal ready_;
  std::mutex mutex_;
  std::condition_variable space_;
  std::deque<std::string> chunks_;
  bool closed_ = false;
  bool stopped_ = false;
  bool ready_set_ = false;
};

}  // namespace quenlar
