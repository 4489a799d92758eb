#pragma once
// The in-flight budget of emulator replies: the loop raises it before it
// queues a reply, the writer lowers it once the reply has been written.

#include <atomic>
#include <cstddef>

namespace quenlar {

class ReplyBudget {
 public:
  explicit ReplyBudget(std::size_t limit) : limit_(limit) {}

  // Takes `bytes` out of the budget when they fit in what is left; a reply
  // that does not fit takes nothing.
  bool try_raise(std::size_t bytes) {
    if (bytes > limit_) return false;  // keeps the sum below from wrapping
    const std::size_t previous = in_flight_.fetch_add(bytes);
    if (previous + bytes > limit_) {
      in_flight_.fetch_sub(bytes);
      return false;
    }
    return true;
  }
  void lower(std::size_t bytes) { in_flight_.fetch_sub(bytes); }
  std::size_t in_flight() const { return in_flight_.load(); }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> in_flight_{0};
};

}  // namespace quenlar
