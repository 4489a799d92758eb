// The transport's per-pass cost (poll_send and next_send_time with nothing
// due) and the cost of one send (diff, encode, compress, fragment, seal).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "vivo-core/src/transport/transport.hpp"

namespace {

using quenlar::Session;
using quenlar::SessionKey;

// A state whose diff is a fixed-size screen-like update.
class BenchState {
 public:
  BenchState() = default;
  BenchState(std::uint64_t generation, std::size_t diff_bytes)
      : generation_(generation), diff_bytes_(diff_bytes) {}
  static BenchState initial() { return BenchState(); }
  std::string diff_from(const BenchState& old) const {
    // Equal generations give an empty diff; any other pair gives a full-size update, whatever the
    // old state's size.
    if (old.generation_ == generation_) return "";
    std::string diff = "\x1b[?2026h";
    // Appends one cursor-addressed line per pass until the size reaches diff_bytes_, so the result
    // can overshoot by up to one line; the row cycles 1 to 24, e.g. i = 25 addresses row 2.
    for (std::size_t i = 0; diff.size() < diff_bytes_; ++i) {
      diff += "\x1b[" + std::to_string(i % 24 + 1) + ";1Hline " + std::to_string(generation_ + i);
    }
    return diff;
  }
  std::uint64_t generation() const { return generation_; }
  std::uint64_t echo_num() const { return 0; }
  std::uint64_t added_bytes() const { return 0; }

 private:
  std::uint64_t generation_ = 0;
  std::size_t diff_bytes_ = 0;
};

quenlar::Transport<BenchState> make_transport() {
  SessionKey key{};
  quenlar::Transport<BenchState> transport{Session(key)};
  transport.ensure_codecs();
  transport.set_server_pacing(true);
  transport.set_min_delay(0);
  return transport;
}

void BM_PollSendNothingDue(benchmark::State& state) {
  auto transport = make_transport();
  transport.set_current_state(BenchState(1, 100));
  transport.poll_send(0);  // one send; then only timers are pending
  std::uint64_t now = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(transport.next_send_time());
    // The clock passed here cycles through 1 to 900 and is never 0.
    benchmark::DoNotOptimize(transport.poll_send(now % 900 + 1));
    ++now;
  }
}
BENCHMARK(BM_PollSendNothingDue);

void BM_MakeDatagrams(benchmark::State& state) {
  auto transport = make_transport();
  const auto diff_bytes = static_cast<std::size_t>(state.range(0));
  std::uint64_t generation = 0;
  std::uint64_t now = 0;
  for (auto _ : state) {
    // A new generation each pass keeps the diff from ever being empty, so every make_datagrams
    // call has an update of about diff_bytes_ to work on.
    transport.set_current_state(BenchState(++generation, diff_bytes));
    // The clock moves by 20 each pass, so no two calls share a time.
    benchmark::DoNotOptimize(transport.make_datagrams(now += 20));
  }
  // Throughput counts the requested size, not the actual diff, which can be a little larger.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * diff_bytes));
}
BENCHMARK(BM_MakeDatagrams)->Arg(200)->Arg(4000)->Arg(40000);

}  // namespace

BENCHMARK_MAIN();
