// Making a frame: a snapshot of the host terminal and the server message from
// the previous snapshot, for a typical frame (80 x 24, one line changed) and a
// full-screen change at 200 x 60; the snapshot alone at 400 x 120 after one
// changed row and after a change of every row; and the memory one queued
// State holds at 200 x 60, after a full-screen change and after one row.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/frame_text.hpp"
#include "src/state/snapshot.hpp"
#include "src/state/terminal.hpp"

namespace {

using quenlar::QueryColors;
using quenlar::State;
using quenlar::Terminal;
using quenlar::bench::frame_change;
using quenlar::bench::full_screen;
// Only the snapshot and the difference are timed, not the feed before them.
using Clock = std::chrono::steady_clock;

// One timed frame: the snapshot of the terminal and the message from the
// previous one, which the new snapshot then replaces. Returns the message size.
std::size_t timed_frame(benchmark::State& state, Terminal& t, State& old) {
  const auto start = Clock::now();
  State now = quenlar::snapshot(t);
  const std::string message = now.diff_from(old);
  state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  benchmark::DoNotOptimize(message.data());
  old = std::move(now);
  return message.size();
}

void BM_FrameOneLineChanged80x24(benchmark::State& state) {
  Terminal t = Terminal::create(80, 24, QueryColors{});
  t.feed(full_screen(80, 24, 0));
  State old = quenlar::snapshot(t);
  std::uint64_t n = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    t.feed("\x1b[12;1H$ typed " + std::to_string(++n) + "\x1b[K");
    bytes = timed_frame(state, t, old);
  }
  state.counters["message_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FrameOneLineChanged80x24)->UseManualTime();

void BM_FrameFullChange200x60(benchmark::State& state) {
  Terminal t = Terminal::create(200, 60, QueryColors{});
  t.feed(full_screen(200, 60, 0));
  State old = quenlar::snapshot(t);
  int salt = 0;
  std::size_t bytes = 0;
  const std::string screens[2] = {full_screen(200, 60, 1), full_screen(200, 60, 2)};
  for (auto _ : state) {
    t.feed(screens[++salt % 2]);
    bytes = timed_frame(state, t, old);
  }
  state.counters["message_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FrameFullChange200x60)->UseManualTime();

// The snapshot alone, of an unchanged screen.
void BM_SnapshotOnly(benchmark::State& state) {
  const auto cols = static_cast<std::uint16_t>(state.range(0));
  const auto rows = static_cast<std::uint16_t>(state.range(1));
  Terminal t = Terminal::create(cols, rows, QueryColors{});
  t.feed(full_screen(cols, rows, 0));
  for (auto _ : state) {
    State now = quenlar::snapshot(t);
    benchmark::DoNotOptimize(now.screen.get());
  }
}
BENCHMARK(BM_SnapshotOnly)->Args({80, 24})->Args({200, 60});

// The snapshot alone after a change of (cols, rows, changed rows), with the
// previous snapshot still held, as the transport holds the states it sent.
void BM_SnapshotAfterChange(benchmark::State& state) {
  const auto cols = static_cast<int>(state.range(0));
  const auto rows = static_cast<int>(state.range(1));
  const auto changed = static_cast<int>(state.range(2));
  Terminal t = Terminal::create(static_cast<std::uint16_t>(cols), static_cast<std::uint16_t>(rows), QueryColors{});
  t.feed(full_screen(cols, rows, 0));
  State old = quenlar::snapshot(t);
  int n = 0;
  for (auto _ : state) {
    t.feed(frame_change(cols, rows, changed, ++n));
    const auto start = Clock::now();
    State now = quenlar::snapshot(t);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    benchmark::DoNotOptimize(now.screen.get());
    old = std::move(now);
  }
}
BENCHMARK(BM_SnapshotAfterChange)->Args({400, 120, 1})->Args({400, 120, 120})->UseManualTime();

// Heap bytes in use, whether the allocator took them from its arenas or
// mapped them on their own.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Heap bytes held by one queued State of a 200 x 60 screen after a change of
// (changed rows): states are kept the way the transport queues them, and the
// heap in use is compared before and after.
void BM_MemoryPerQueuedState200x60(benchmark::State& state) {
  constexpr int kQueued = 64;  // the most unacknowledged states a session sends
  constexpr int kCols = 200;
  constexpr int kRows = 60;
  const auto changed = static_cast<int>(state.range(0));
  Terminal t = Terminal::create(kCols, kRows, QueryColors{});
  t.feed(full_screen(kCols, kRows, 0));
  double per_state = 0;
  for (auto _ : state) {
    std::vector<State> queue;
    queue.reserve(kQueued);
    const std::size_t before = heap_in_use();
    for (int i = 0; i < kQueued; ++i) {
      state.PauseTiming();
      t.feed(frame_change(kCols, kRows, changed, i + 1));
      state.ResumeTiming();
      queue.push_back(quenlar::snapshot(t));
    }
    const std::size_t after = heap_in_use();
    per_state = (static_cast<double>(after) - static_cast<double>(before)) / kQueued;
    benchmark::DoNotOptimize(queue.data());
  }
  state.counters["bytes_per_state"] = per_state;
}
BENCHMARK(BM_MemoryPerQueuedState200x60)->Arg(60)->Arg(1)->ArgName("changed_rows")->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
