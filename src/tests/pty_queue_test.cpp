// The queues between the pty's threads and the loop, and the reply budget.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>

#include "src/pty/input_queue.hpp"
#include "src/pty/output_queue.hpp"
#include "src/pty/reply_budget.hpp"
#include "src/server/event_wait.hpp"

namespace quenlar {
namespace {

using namespace std::chrono_literals;
using Kind = PtyOutput::Kind;

// A zero timeout makes this a poll of the current state, never a wait.
bool readable(NativeHandle handle) { return wait_for_ready(std::span(&handle, 1), 0)[0]; }

std::unique_ptr<OutputQueue> make_queue() {
  auto queue = OutputQueue::make(kPtyOutputQueueCapacity);
  EXPECT_TRUE(queue.has_value());
  return std::move(*queue);
}

// Ready stays on while chunks remain, even after one take, and goes off once the queue is empty.
// After close, the remaining chunks come out first. Then every take reports End and the handle
// stays ready, as the two loop rounds show.
TEST(PtyOutputQueue, TheHandleIsReadyExactlyWhileSomethingWaits) {
  auto queue = make_queue();
  EXPECT_FALSE(readable(queue->ready_handle()));
  EXPECT_EQ(queue->take().kind, Kind::Empty);
  ASSERT_TRUE(queue->push("a"));
  ASSERT_TRUE(queue->push("b"));
  EXPECT_TRUE(readable(queue->ready_handle()));
  EXPECT_EQ(queue->take().bytes, "a");
  EXPECT_TRUE(readable(queue->ready_handle()));
  EXPECT_EQ(queue->take().bytes, "b");
  EXPECT_FALSE(readable(queue->ready_handle()));

  ASSERT_TRUE(queue->push("c"));
  queue->close();  // the chunks left come before the end
  EXPECT_TRUE(readable(queue->ready_handle()));
  const PtyOutput last = queue->take();
  EXPECT_EQ(last.kind, Kind::Chunk);
  EXPECT_EQ(last.bytes, "c");
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(readable(queue->ready_handle()));
    EXPECT_EQ(queue->take().kind, Kind::End);
  }
}

// Once the queue holds its capacity, the next push blocks. The 50ms timeout shows it waiting. A
// single take frees a slot and lets it finish, and the blocked item comes out after all the
// earlier ones.
TEST(PtyOutputQueue, APushBeyondCapacityWaitsForTheLoop) {
  auto queue = make_queue();
  for (std::size_t i = 0; i < kPtyOutputQueueCapacity; ++i) ASSERT_TRUE(queue->push("x"));
  auto fifth = std::async(std::launch::async, [&] { return queue->push("fifth"); });
  EXPECT_EQ(fifth.wait_for(50ms), std::future_status::timeout);
  EXPECT_EQ(queue->take().bytes, "x");
  EXPECT_TRUE(fifth.get());
  for (std::size_t i = 1; i < kPtyOutputQueueCapacity; ++i) EXPECT_EQ(queue->take().bytes, "x");
  EXPECT_EQ(queue->take().bytes, "fifth");
}

// stop wakes a push that is waiting for room and makes it return false. Every later push is
// refused too.
TEST(PtyOutputQueue, StoppingReleasesAWaitingPushAndRefusesLaterOnes) {
  auto queue = make_queue();
  for (std::size_t i = 0; i < kPtyOutputQueueCapacity; ++i) ASSERT_TRUE(queue->push("x"));
  auto blocked = std::async(std::launch::async, [&] { return queue->push("y"); });
  queue->stop();
  EXPECT_FALSE(blocked.get());
  EXPECT_FALSE(queue->push("z"));
}

// take blocks until a push arrives. The flag marks an item as a reply. close returns the byte
// count of the replies still queued, 6 for "reply1" plus 2 for "r2" gives 8, so the caller can
// hand that much back to the budget.
TEST(PtyInputQueue, ClosingRefusesWritesAndGivesBackTheCountedBytes) {
  InputQueue queue;
  auto taken = std::async(std::launch::async, [&] { return queue.take(); });
  ASSERT_TRUE(queue.push({"key", false}));
  const auto first = taken.get();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->bytes, "key");

  ASSERT_TRUE(queue.push({"reply1", true}));
  ASSERT_TRUE(queue.push({"keys", false}));
  ASSERT_TRUE(queue.push({"r2", true}));
  EXPECT_EQ(queue.close(), 8u);  // "reply1" and "r2"; keystrokes never counted
  EXPECT_FALSE(queue.take().has_value());
  EXPECT_FALSE(queue.push({"late", false}));
}

// With a limit of 65536: 40000 fits, and a second 40000 would reach 80000, so it is refused. 25536
// then fills the budget exactly, and 1 more is refused. After lowering to 0, 65537 alone is
// refused. kHuge - 65535 on top of 65536 would wrap to 0, yet it is refused, so the check cannot
// overflow.
TEST(PtyReplyBudget, RaisesOnlyWithinTheLimit) {
  constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();
  struct Step {
    bool raise;  // else lower
    std::size_t bytes;
    bool accepted;
    std::size_t in_flight;
  };
  const Step steps[] = {
      {true, 40000, true, 40000}, {true, 40000, false, 40000}, {true, 25536, true, 65536},
      {true, 1, false, 65536},    {false, 65536, true, 0},     {true, 65537, false, 0},
      {true, kHuge, false, 0},    {true, 65536, true, 65536},  {true, kHuge - 65535, false, 65536},
  };
  ReplyBudget budget(kPtyReplyBudget);
  for (const Step& step : steps) {
    if (step.raise) {
      EXPECT_EQ(budget.try_raise(step.bytes), step.accepted) << step.bytes;
    } else {
      budget.lower(step.bytes);
    }
    EXPECT_EQ(budget.in_flight(), step.in_flight) << step.bytes;
  }
}

}  // namespace
}  // namespace quenlar
