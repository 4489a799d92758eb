#pragma once
// The loop's writes to the shell, for a Pty backend: keystrokes queued
// uncounted, emulator replies held to the reply budget, and the writer
// thread's loop that hands them to the system in order.

#include <string>
#include <string_view>

#include "src/pty/input_queue.hpp"
#include "src/pty/pty.hpp"
#include "src/pty/reply_budget.hpp"

namespace quenlar {

class PtyInput {
 public:
  // Pty::write_input and Pty::write_reply.
  void write_input(std::string_view bytes) {
    if (bytes.empty()) return;
    queue_.push(PtyWrite{std::string(bytes), false});
  }
  bool write_reply(std::string_view bytes) {
    if (bytes.empty()) return false;
    if (!budget_.try_raise(bytes.size())) return false;
    if (!queue_.push(PtyWrite{std::string(bytes), true})) {
      budget_.lower(bytes.size());
      return false;
    }
    return true;
  }

  // The writer thread's body: each write in turn through `write_everything`
  // (false when the bytes could not all be written), until one fails or the
  // queue is closed. A counted reply leaves the budget whether it was
  // written or not; later input is dropped.
  template <class Write>
  void run_writer(Write write_everything) {
    while (auto write = queue_.take()) {
      const bool written = write_everything(std::string_view(write->bytes));
      if (write->counted) budget_.lower(write->bytes.size());
      if (!written) break;
    }
    close();
  }

  // The owner's side when the Pty goes away: wakes the writer and drops what
  // still waits.
  void close() { budget_.lower(queue_.close()); }

 private:
  InputQueue queue_;
  ReplyBudget budget_{kPtyReplyBudget};
};

}  // namespace quenlar
