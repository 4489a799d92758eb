/*
 * Passes shell writes from any pushing thread to the one waiting taker, first in first out, under
 * one mutex. Once closed, both sides stop at once and the queued writes are dropped.
 */
#include "src/pty/input_queue.hpp"

#include <utility>

namespace quenlar {

bool InputQueue::push(PtyWrite write) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    writes_.push_back(std::move(write));
  }
  // The taker is woken after the lock is released, so it does not wake only to block on the mutex.
  ready_.notify_one();
  return true;
}

std::optional<PtyWrite> InputQueue::take() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return closed_ || !writes_.empty(); });
  if (closed_) return std::nullopt;
  PtyWrite write = std::move(writes_.front());
  writes_.pop_front();
  return write;
}

std::size_t InputQueue::close() {
  std::size_t counted = 0;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (const PtyWrite& write : writes_) {
      if (write.counted) counted += write.bytes.size();
    }
    writes_.clear();
  }
  ready_.notify_all();
  return counted;
}

}  // namespace quenlar
