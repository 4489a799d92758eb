#pragma once
// The unbounded queue of writes to the shell between the loop and the writer
// thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace quenlar {

struct PtyWrite {
  std::string bytes;     // never empty
  bool counted = false;  // an emulator reply, held against the reply budget
};

class InputQueue {
 public:
  // False once the queue is closed; the write is dropped then.
  bool push(PtyWrite write);
  // Waits for the next write; none once the queue is closed.
  std::optional<PtyWrite> take();
  // Refuses later pushes and wakes a waiting take. Returns the bytes of the
  // counted writes that were still queued, for the caller to give back to
  // the budget.
  std::size_t close();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<PtyWrite> writes_;
  bool closed_ = false;
};

}  // namespace quenlar
