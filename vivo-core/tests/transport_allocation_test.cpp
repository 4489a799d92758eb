// poll_send and next_send_time run on every pass of the session loop; when
// nothing is due they must not allocate. A send of a large diff must not hold
// copies of it: the diff is compressed and sealed where it lies. A counting
// global allocator checks both.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "vivo-core/tests/block_size.hpp"
#include "vivo-core/tests/transport_harness.hpp"

namespace {

std::atomic<std::size_t> allocations{0};
// The bytes held through operator new, and the most held since the last reset.
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void* counted_allocation(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  const std::size_t held = quenlar::testing::block_size(memory);
  const std::size_t live = live_bytes.fetch_add(held) + held;
  std::size_t peak = peak_bytes.load();
  while (live > peak && !peak_bytes.compare_exchange_weak(peak, live)) {
  }
  return memory;
}

void counted_release(void* memory) {
  if (memory == nullptr) return;
  live_bytes.fetch_sub(quenlar::testing::block_size(memory));
  std::free(memory);
}

}  // namespace

void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
void operator delete(void* memory) noexcept { counted_release(memory); }
void operator delete[](void* memory) noexcept { counted_release(memory); }
void operator delete(void* memory, std::size_t) noexcept { counted_release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { counted_release(memory); }

namespace quenlar {
namespace {

using testing::client_instruction;
using testing::FakeState;
using testing::FakeTransport;
using testing::open_send;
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

// A state whose diff is a whole screen of true-colour cells: compressible
// as real updates are, and made in a buffer of exactly its size.
class ColourScreenState : public FakeState {
 public:
  static constexpr std::size_t kDiffBytes = 4 << 20;

  ColourScreenState() = default;
  explicit ColourScreenState(std::uint64_t generation) : FakeState(generation, 0) {}
  static ColourScreenState initial() { return ColourScreenState(); }

  std::string diff_from(const ColourScreenState& old) const {
    if (old.generation() == generation()) return "";
    std::string diff;
    diff.reserve(kDiffBytes);
    char cell[48];
    for (std::uint32_t colour = static_cast<std::uint32_t>(generation()) << 20; diff.size() + sizeof cell < kDiffBytes;
         ++colour) {
      const int length = std::snprintf(cell, sizeof cell, "\x1b[38;2;%u;%u;%u;48;2;%u;1;2m%c", colour >> 16 & 0xFF,
                                       colour >> 8 & 0xFF, colour & 0xFF, ~colour & 0xFF, 'a' + colour % 26);
      diff.append(cell, static_cast<std::size_t>(length));
    }
    return diff;
  }
};

std::size_t bytes_of(const std::vector<std::string>& datagrams) {
  std::size_t total = 0;
  for (const std::string& datagram : datagrams) total += testing::block_size(const_cast<char*>(datagram.data()));
  return total;
}

TEST(TransportAllocation, ALargeSendHoldsNoSecondCopyOfItsDiff) {
  constexpr std::size_t kDiff = ColourScreenState::kDiffBytes;
  Transport<ColourScreenState> transport{Session(test_key())};
  transport.ensure_codecs();
  transport.set_server_pacing(true);
  transport.set_min_delay(0);
  std::uint64_t now = 0;
  for (std::uint64_t generation = 1; generation <= 3; ++generation) {
    transport.set_current_state(ColourScreenState(generation));
    const std::size_t before = live_bytes.load();
    peak_bytes.store(before);
    const std::vector<std::string> datagrams = transport.poll_send(now += 1000).datagrams;
    ASSERT_FALSE(datagrams.empty());
    const std::size_t peak = peak_bytes.load() - before;
    const std::size_t sent = bytes_of(datagrams) + datagrams.capacity() * sizeof(std::string);
    // The diff once, and its compressed stream and datagrams: a fifth of it
    // or so each. A copy of the diff, of its encoding or of a buffer of its
    // size would add a whole diff more.
    EXPECT_LT(peak, kDiff + kDiff / 2) << "generation " << generation;
    // Nothing of the send is kept but what it returned.
    EXPECT_LT(live_bytes.load() - before, sent + kRetainedBufferCapacity) << "generation " << generation;
    EXPECT_EQ(open_send(datagrams).instruction->diff, ColourScreenState(generation).diff_from(ColourScreenState()));
  }
}

}  // namespace
}  // namespace quenlar
