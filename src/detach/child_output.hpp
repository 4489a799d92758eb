#pragma once
// Lines of the session process's output, carried from the two reader threads
// to the relay on one queue.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quenlar {

struct ChildOutput {
  enum class Kind { Stdout, Stderr, Finished };

  Kind kind = Kind::Finished;
  std::string line;  // raw bytes, the line feed included when there was one

  static ChildOutput from_stdout(std::string line) { return {Kind::Stdout, std::move(line)}; }
  static ChildOutput from_stderr(std::string line) { return {Kind::Stderr, std::move(line)}; }
  static ChildOutput finished() { return {Kind::Finished, {}}; }
};

// An unbounded queue with any number of senders and one receiver. Senders
// learn when the receiver has gone, so a reader thread can stop.
class ChildOutputQueue {
 public:
  class Sender {
   public:
    // False when the receiver is gone; the message is then dropped.
    bool send(ChildOutput message) const;

   private:
    friend class ChildOutputQueue;
    explicit Sender(std::shared_ptr<ChildOutputQueue> queue) : queue_(std::move(queue)) {}
    std::shared_ptr<ChildOutputQueue> queue_;
  };

  class Receiver {
   public:
    Receiver(Receiver&&) = default;
    Receiver& operator=(Receiver&&) = default;
    ~Receiver();

    Sender sender() const { return Sender(queue_); }
    // The next message, or none when the deadline passes first.
    std::optional<ChildOutput> receive_until(std::chrono::steady_clock::time_point deadline);

   private:
    friend class ChildOutputQueue;
    explicit Receiver(std::shared_ptr<ChildOutputQueue> queue) : queue_(std::move(queue)) {}
    std::shared_ptr<ChildOutputQueue> queue_;
  };

  static Receiver make() { return Receiver(std::make_shared<ChildOutputQueue>()); }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<ChildOutput> messages_;
  bool receiver_gone_ = false;
};

}  // namespace quenlar
