// poll_send and next_send_time run on every pass of the session loop; when
// nothing is due they must not allocate. A counting global allocator checks it.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "vivo-core/tests/transport_harness.hpp"

namespace {

std::atomic<std::size_t> allocations{0};

void* counted_allocation(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace quenlar {
namespace {

using testing::client_instruction;
using testing::FakeState;
using testing::FakeTransport;
using testing::ScriptedClient;
using testing::test_key;

// Allocations made by polling from..to, one millisecond apart, expecting no send.
std::size_t allocations_while_polling(FakeTransport& transport, std::uint64_t from,
                                      std::uint64_t to) {
  const std::size_t before = allocations.load();
  bool sent = false;
  for (std::uint64_t now = from; now < to; ++now) {
    const std::optional<std::uint64_t> due = transport.next_send_time();
    sent = sent || !transport.poll_send(now).datagrams.empty() || (due && *due <= now);
  }
  const std::size_t after = allocations.load();
  EXPECT_FALSE(sent);
  return after - before;
}

TEST(TransportAllocation, PollingWhileNothingIsDueAllocatesNothing) {
  FakeTransport transport{Session(test_key())};
  transport.ensure_codecs();
  transport.set_server_pacing(true);
  transport.set_min_delay(0);
  // Fresh: nothing has been sent yet.
  EXPECT_EQ(allocations_while_polling(transport, 0, 500), 0u);

  // Idle after a send: only the keep-alive is pending.
  ScriptedClient client;
  client.send(transport, client_instruction(0, 1, 0, "k"), 1000);
  ASSERT_FALSE(transport.poll_send(1000).datagrams.empty());
  EXPECT_EQ(allocations_while_polling(transport, 1001, 3999), 0u);

  // A change held back by min_delay.
  transport.set_current_state(FakeState(1, 0));
  ASSERT_FALSE(transport.poll_send(4000).datagrams.empty());
  transport.set_min_delay(300);
  transport.set_current_state(FakeState(2, 0));
  EXPECT_EQ(allocations_while_polling(transport, 4001, 4301), 0u);
  ASSERT_FALSE(transport.poll_send(4301).datagrams.empty());

  // Unacknowledged states waiting for their time-out.
  EXPECT_EQ(allocations_while_polling(transport, 4302, 5301), 0u);
  EXPECT_FALSE(transport.poll_send(5301).datagrams.empty());
}

}  // namespace
}  // namespace quenlar
