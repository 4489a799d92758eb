/*
 * Moves shell output chunks from the reader thread to the loop. Push blocks while capacity chunks
 * wait, take never blocks, close marks the end behind the queued chunks, and stop frees a blocked
 * pusher.
 */
#include "src/pty/output_queue.hpp"

#include <utility>

namespace quenlar {

Result<std::unique_ptr<OutputQueue>> OutputQueue::make(std::size_t capacity) {
  auto ready = ReadySignal::make();
  if (!ready) return fail(std::move(ready.error()));
  return std::unique_ptr<OutputQueue>(new OutputQueue(capacity, std::move(*ready)));
}

void OutputQueue::set_ready(bool ready) {
  // ready_set_ mirrors the signal's state, so raise and lower run only when it changes.
  if (ready == ready_set_) return;
  ready_set_ = ready;
  if (ready) {
    ready_.raise();
  } else {
    ready_.lower();
  }
}

bool OutputQueue::push(std::string chunk) {
  std::unique_lock lock(mutex_);
  space_.wait(lock, [&] { return stopped_ || chunks_.size() < capacity_; });
  if (stopped_) return false;
  chunks_.push_back(std::move(chunk));
  set_ready(true);
  return true;
}

void OutputQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  set_ready(true);
}

PtyOutput OutputQueue::take() {
  std::lock_guard lock(mutex_);
  if (chunks_.empty()) {
    return PtyOutput{closed_ ? PtyOutput::Kind::End : PtyOutput::Kind::Empty, {}};
  }
  PtyOutput out{PtyOutput::Kind::Chunk, std::move(chunks_.front())};
  chunks_.pop_front();
  // After close the signal stays raised, so the loop's next take sees End.
  if (chunks_.empty() && !closed_) set_ready(false);
  space_.notify_one();
  return out;
}

void OutputQueue::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  space_.notify_all();
}

}  // namespace quenlar
