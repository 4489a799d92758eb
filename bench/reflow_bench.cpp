// Rewrapping a full history: a host terminal of 400x120 keeping 5000 history
// rows, filled with rows exactly 400 columns wide (digits, or words in 256
// colours), is narrowed to 399 columns, which splits every row in two and
// keeps the newest 5000 pieces ("narrow"); or, narrowed first, is widened back
// to 400, which joins the pieces again ("widen"). A narrowing halves what the
// history holds, so every iteration starts from a terminal filled anew,
// untimed; the time is that of the one resize.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "bench/history_rows.hpp"
#include "src/common/settings.hpp"
#include "src/state/terminal.hpp"

namespace {

using quenlar::Terminal;
using quenlar::bench::RowKind;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kCols = 400;
constexpr std::uint16_t kRows = 120;
constexpr std::uint64_t kHistoryRows = 5000;
// Enough rows to fill the history and the screen, and some to spare.
constexpr std::uint64_t kFedRows = kHistoryRows + kRows + 100;

Terminal filled_terminal(const std::string& rows) {
  Terminal terminal = Terminal::create(kCols, kRows, quenlar::QueryColors{});
  quenlar::ScrollbackSettings settings;  // the default replay
  settings.rows = kHistoryRows;
  terminal.set_scrollback(settings);
  terminal.feed(rows);
  return terminal;
}

// The cells up to the first blank on the row above the cursor: the end of the
// newest row, whose line end put the cursor on the row below it.
int newest_row_end_width(const quenlar::Screen& screen) {
  const std::int32_t row = screen.cursor.cursor_row - 1;
  if (row < 0) return -1;
  int width = 0;
  while (width < screen.cols() && screen.cell(row, width).ch() != quenlar::kBlankCell.ch()) ++width;
  return width;
}

// Times the resize from `from_cols` to `to_cols`; afterwards the newest row
// must end in a piece `end_width` cells wide, or the rows did not reflow.
void time_resize(benchmark::State& state, RowKind kind, std::uint16_t from_cols, std::uint16_t to_cols,
                 int end_width) {
  const std::string rows = quenlar::bench::full_width_rows_text(kind, kFedRows, kCols, "\r\n");
  for (auto _ : state) {
    Terminal terminal = filled_terminal(rows);
    if (from_cols != kCols) terminal.resize(from_cols, kRows);
    const auto start = Clock::now();
    terminal.resize(to_cols, kRows);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (terminal.screen.cols() != to_cols || newest_row_end_width(terminal.screen) != end_width) {
      state.SkipWithError("the rows did not reflow");
      break;
    }
  }
}

void BM_Narrow(benchmark::State& state, RowKind kind) { time_resize(state, kind, kCols, kCols - 1, 1); }
void BM_Widen(benchmark::State& state, RowKind kind) { time_resize(state, kind, kCols - 1, kCols, kCols); }

BENCHMARK_CAPTURE(BM_Narrow, digits, RowKind::Digits)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Narrow, colours, RowKind::Colours)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Widen, digits, RowKind::Digits)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Widen, colours, RowKind::Colours)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
