// Cost of char_width for non-ASCII code points, by kind of text, and of the
// lookup table that the printing path asks instead (the same widths).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "vt/src/unicode/width.hpp"
#include "vt/src/unicode/width_lookup.hpp"

namespace {

// Each random sample holds exactly this many code points, and the repeated text holds at least
// this many.
constexpr std::size_t kSampleSize = 4096;

// Code points drawn uniformly from the given inclusive ranges.
std::vector<std::uint32_t> sample(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> ranges) {
  // The fixed seed gives the same sample on every run, so arguments 0 and 1 are timed on the same
  // input. Each range is picked with equal chance whatever its size.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> list(ranges);
  std::mt19937 rng(12345);
  std::uniform_int_distribution<std::size_t> pick(0, list.size() - 1);
  std::vector<std::uint32_t> out;
  out.reserve(kSampleSize);
  while (out.size() < kSampleSize) {
    const auto [first, last] = list[pick(rng)];
    out.push_back(std::uniform_int_distribution<std::uint32_t>(first, last)(rng));
  }
  return out;
}

// The width function is a template argument, so the call inside the loop is fixed at compile time
// rather than made through a pointer.
template <std::uint32_t (*Width)(std::uint32_t)>
void run(benchmark::State& state, const std::vector<std::uint32_t>& cps) {
  for (auto _ : state) {
    std::uint32_t total = 0;
    for (const auto cp : cps) total += Width(cp);
    // Summing the widths and passing the total here keeps the calls from being optimised away.
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cps.size()));
}

void run(benchmark::State& state, const std::vector<std::uint32_t>& cps) {
  // Argument 0 times char_width and argument 1 times char_width_lookup, as the "lookup" argument
  // name shows.
  if (state.range(0) == 0) {
    run<quenlar::char_width>(state, cps);
  } else {
    run<quenlar::char_width_lookup>(state, cps);
  }
}

void BM_CharWidthLatinCyrillicGreek(benchmark::State& state) {
  run(state, sample({{0xA0, 0x17F}, {0x391, 0x3C9}, {0x410, 0x44F}}));
}
BENCHMARK(BM_CharWidthLatinCyrillicGreek)->ArgName("lookup")->Arg(0)->Arg(1);

void BM_CharWidthBoxDrawingAndSymbols(benchmark::State& state) {
  run(state, sample({{0x2500, 0x257F}, {0x2190, 0x21FF}, {0x2200, 0x22FF}}));
}
BENCHMARK(BM_CharWidthBoxDrawingAndSymbols)->ArgName("lookup")->Arg(0)->Arg(1);

void BM_CharWidthCjkAndHangul(benchmark::State& state) {
  run(state, sample({{0x4E00, 0x9FFF}, {0xAC00, 0xD7A3}, {0x3040, 0x30FF}}));
}
BENCHMARK(BM_CharWidthCjkAndHangul)->ArgName("lookup")->Arg(0)->Arg(1);

void BM_CharWidthEmojiAndMarks(benchmark::State& state) {
  // The single-point range for U+200D still receives a quarter of the draws.
  run(state, sample({{0x1F300, 0x1F64F}, {0x300, 0x36F}, {0xFE00, 0xFE0F}, {0x200D, 0x200D}}));
}
BENCHMARK(BM_CharWidthEmojiAndMarks)->ArgName("lookup")->Arg(0)->Arg(1);

// Running text in one script, where the same few table paths repeat.
void BM_CharWidthCyrillicText(benchmark::State& state) {
  // The loop appends whole 14-point words, so the text ends at 4102 code points: 293 copies of the
  // word.
  const std::vector<std::uint32_t> word = {0x41F, 0x440, 0x438, 0x432, 0x435, 0x442, 0xA0,
                                           0x43C, 0x438, 0x440, 0x2014, 0x435, 0x301, 0x451};
  std::vector<std::uint32_t> text;
  while (text.size() < kSampleSize) text.insert(text.end(), word.begin(), word.end());
  run(state, text);
}
BENCHMARK(BM_CharWidthCyrillicText)->ArgName("lookup")->Arg(0)->Arg(1);

// About 94 percent of this range lies above U+FFFF, and the surrogate values are not filtered out.
void BM_CharWidthAnyCodePoint(benchmark::State& state) { run(state, sample({{0x80, 0x10FFFF}})); }
BENCHMARK(BM_CharWidthAnyCodePoint)->ArgName("lookup")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
