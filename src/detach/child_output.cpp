/*
 * A queue that hands ChildOutput messages from Sender to one Receiver under a mutex, in the order
 * they were sent. Once the Receiver is destroyed, sends fail instead of piling up.
 */
#include "src/detach/child_output.hpp"

namespace quenlar {

bool ChildOutputQueue::Sender::send(ChildOutput message) const {
  {
    std::lock_guard lock(queue_->mutex_);
    if (queue_->receiver_gone_) return false;
    queue_->messages_.push_back(std::move(message));
  }
  // Notified after the lock is released, so the woken receiver does not block on the mutex.
  queue_->ready_.notify_one();
  return true;
}

ChildOutputQueue::Receiver::~Receiver() {
  // A Receiver that holds no queue has nothing to mark.
  if (!queue_) return;
  std::lock_guard lock(queue_->mutex_);
  queue_->receiver_gone_ = true;
  // Messages still queued are dropped together with the receiver.
  queue_->messages_.clear();
}

std::optional<ChildOutput> ChildOutputQueue::Receiver::receive_until(
    std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(queue_->mutex_);
  // Returns none only when the deadline passes with the queue still empty; the predicate makes a
  // spurious wakeup wait again.
  if (!queue_->ready_.wait_until(lock, deadline, [&] { return !queue_->messages_.empty(); })) {
    return std::nullopt;
  }
  ChildOutput message = std::move(queue_->messages_.front());
  queue_->messages_.pop_front();
  return message;
}

}  // namespace quenlar
