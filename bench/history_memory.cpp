// What the history costs the server, beside what it costs tmux for the same
// rows. For each kind of row (digits, words in 256 colours, CJK characters:
// bench/history_rows.hpp) a fresh session of the release binary, with a test
// client that keeps no history and keeps acknowledging, and then a fresh tmux
// server of our own (bench/tmux_server.hpp) each run /bin/sh in a window of
// 400x120 keeping 5000 history rows; the shell `cat`s a file of 8000 rows as
// wide as the window, then prints a marker it computes. The resident memory
// (VmRSS) of the server process is read at the prompt, after a short idle
// period, and once the marker has shown and a settle period has passed. One
// line per kind:
//   <kind> quenlar <before> -> <after> MiB tmux <before> -> <after> MiB ratio <r>x
// where the ratio is quenlar's growth over tmux's. Without tmux (and not root
// to install it) quenlar alone is measured.
//
// `--kinds digits,colours,cjk`, `--size COLSxROWS`, `--rows N` and
// `--scrollback N` change what is measured.
//
// `--shrink`: one session at 100x30 with the default history is resized to
// 1024x512, writes 1500 rows one column narrower than that, and is resized
// back; the resident memory is printed idle at 100x30, and per round after the
// output settled at 1024x512 and 10 s after the resize back, so growth from
// round to round shows. `--rounds N` (default 2) rounds; quenlar only.
//
// Runs the binary next to this program (../src/quenlar), or the one
// QUENLAR_BINARY names. Every phase has a deadline, so a broken server ends
// the run instead of hanging it.

#include <chrono>
#include <cstdio>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/comma_list.hpp"
#include "bench/history_rows.hpp"
#include "bench/session_bench.hpp"
#include "tests/e2e/temp_dir.hpp"
#include "bench/tmux_server.hpp"
#include "bench/window_size.hpp"
#include "src/common/number.hpp"
#include "tests/e2e/e2e_support.hpp"

namespace {

using namespace quenlar::bench;
using namespace quenlar::e2e;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Deadline for the output to reach the client or the pane.
constexpr auto kOutputLimit = 300s;
// How long a session idles at the prompt before the first figure, and how long
// it settles after the output before the second.
constexpr auto kIdleFor = 2s;
constexpr auto kSettleFor = 10s;
// What the shell prints after the rows; the command's own echo reads
// "shown-$((6*7))", never this.
constexpr std::string_view kMarker = "shown-42";

// The sizes and the output of --shrink.
constexpr WindowSize kShrinkSmall{100, 30};
constexpr WindowSize kShrinkLarge{1024, 512};
constexpr std::uint64_t kShrinkRows = 1500;

struct Options {
  std::vector<RowKind> kinds = {RowKind::Digits, RowKind::Colours, RowKind::Cjk};
  WindowSize size{400, 120};
  std::uint64_t rows = 8000;
  std::uint64_t scrollback = 5000;
  bool shrink = false;
  std::uint64_t rounds = 2;
};

// Resident memory in KiB at the prompt and after the output.
struct Residents {
  std::uint64_t before = 0;
  std::uint64_t after = 0;
};
using Outcome = std::expected<Residents, std::string>;

double mib(std::uint64_t kib) { return static_cast<double>(kib) / 1024.0; }

std::string output_command(const std::string& rows_file) { return "cat " + rows_file + "; echo shown-$((6*7))"; }

Outcome quenlar_run(const Options& options, const std::string& rows_file) {
  Session session(options.size, {{"QUENLAR_SCROLLBACK", std::to_string(options.scrollback)}});
  if (auto error = session.start(options.size); !error.empty()) return std::unexpected(error);
  SessionClient& client = session.client;
  session.keep_up_until(Clock::now() + kIdleFor);
  const auto before = session.resident();
  client.send_input(keystroke(output_command(rows_file) + "\r"));
  if (!client.pump_until([&] { return rows_reading(client.screen(), kMarker) == 1; }, kOutputLimit)) {
    return std::unexpected("the marker did not show on the client");
  }
  session.keep_up_until(Clock::now() + kSettleFor);
  const auto after = session.resident();
  if (!before || !after) return std::unexpected("cannot read the server's resident memory");
  if (auto error = session.end_cleanly(); !error.empty()) return std::unexpected(error);
  return Residents{*before, *after};
}

Outcome tmux_run(const std::string& tmux, const Options& options, const std::string& rows_file) {
  const TempDir dir("history_memory.tmux");
  if (!dir.made()) return std::unexpected("cannot make a folder for tmux");
  TmuxServer server(tmux, options.size, options.scrollback, dir);
  if (!server.started()) return std::unexpected(server.error());
  const auto ready = [](std::string_view row) { return row.ends_with("ready-6"); };
  if (!server.type_line("echo ready-$((2*3))") || !server.wait_for_row(ready, kFirstScreenLimit)) {
    return std::unexpected("no first screen in the tmux pane");
  }
  std::this_thread::sleep_for(kIdleFor);  // no client to keep up: the idle period is what is measured
  const auto before = resident_kib(server.pid());
  const auto marker = [](std::string_view row) { return row == kMarker; };
  if (!server.type_line(output_command(rows_file)) || !server.wait_for_row(marker, kOutputLimit)) {
    return std::unexpected("the marker did not show in the tmux pane");
  }
  std::this_thread::sleep_for(kSettleFor);
  const auto after = resident_kib(server.pid());
  if (!before || !after) return std::unexpected("cannot read the tmux server's resident memory");
  return Residents{*before, *after};
}

// The line of one kind; `tmux` is none when tmux is not there.
std::string kind_line(RowKind kind, const Residents& quenlar, const std::optional<Residents>& tmux) {
  char line[192];
  int length = std::snprintf(line, sizeof(line), "%s quenlar %.1f -> %.1f MiB",
                             std::string(row_kind_name(kind)).c_str(), mib(quenlar.before),
                             mib(quenlar.after));
  if (tmux) {
    const double grown = static_cast<double>(quenlar.after) - static_cast<double>(quenlar.before);
    const double tmux_grown = static_cast<double>(tmux->after) - static_cast<double>(tmux->before);
    std::snprintf(line + length, sizeof(line) - static_cast<std::size_t>(length), " tmux %.1f -> %.1f MiB ratio %.2fx",
                  mib(tmux->before), mib(tmux->after), grown / tmux_grown);
  }
  return line;
}

int history_runs(const Options& options) {
  const TempDir rows_dir("history_memory");
  if (!rows_dir.made()) {
    std::fprintf(stderr, "history_memory: cannot make a folder for the rows\n");
    return 1;
  }
  const std::string tmux = find_or_install_tmux();
  if (tmux.empty()) std::printf("tmux is missing: measuring quenlar only\n");
  for (const RowKind kind : options.kinds) {
    const std::string_view name = row_kind_name(kind);
    const auto fail = [&](const std::string& what) {
      std::fprintf(stderr, "history_memory: %s: %s\n", std::string(name).c_str(), what.c_str());
      return 1;
    };
    // A row exactly as wide as the window leaves the cursor in a pending wrap,
    // so its line feed starts the next row without a blank one between.
    const std::string rows_file =
        rows_dir.write(name, full_width_rows_text(kind, options.rows, options.size.cols, "\n"));
    if (rows_file.empty()) return fail("cannot write the rows");
    const Outcome quenlar = quenlar_run(options, rows_file);
    if (!quenlar) return fail(quenlar.error());
    std::optional<Residents> compared;
    if (!tmux.empty()) {
      const Outcome outcome = tmux_run(tmux, options, rows_file);
      if (!outcome) return fail("tmux: " + outcome.error());
      compared = *outcome;
    }
    std::printf("%s\n", kind_line(kind, *quenlar, compared).c_str());
    std::fflush(stdout);
  }
  return 0;
}

// Empty when every round ran; otherwise what failed. Prints as it goes.
std::string shrink_runs(std::uint64_t rounds) {
  Session session(kShrinkSmall);
  if (auto error = session.start(kShrinkSmall); !error.empty()) return error;
  SessionClient& client = session.client;
  session.keep_up_until(Clock::now() + kIdleFor);
  const auto idle = session.resident();
  if (!idle) return "cannot read the server's resident memory";
  std::printf("idle at %ux%u %.1f MiB\n", kShrinkSmall.cols, kShrinkSmall.rows, mib(*idle));
  std::fflush(stdout);
  for (std::uint64_t round = 1; round <= rounds; ++round) {
    // A marker of the round's own, since an earlier one may still be on the screen.
    const std::string tag = "round" + std::to_string(round);
    const std::string marker = tag + "-42";
    const auto marker_shown = [&] { return rows_reading(client.screen(), marker) == 1; };
    const auto size_taken = [&] { return client.own_acked() == client.own_num(); };
    client.resize_window(kShrinkLarge.cols, kShrinkLarge.rows);
    if (!client.pump_until(size_taken, kFirstScreenLimit)) return "the server did not take the larger size";
    client.send_input(keystroke("seq -f '%0" + std::to_string(kShrinkLarge.cols - 1) + ".0f' 1 " +
                                std::to_string(kShrinkRows) + "; echo " + tag + "-$((6*7))\r"));
    if (!client.pump_until(marker_shown, kOutputLimit)) return "the marker did not show on the client";
    session.keep_up_until(Clock::now() + kSettleFor);
    const auto large = session.resident();
    client.resize_window(kShrinkSmall.cols, kShrinkSmall.rows);
    const auto resized = Clock::now();
    if (!client.pump_until([&] { return size_taken() && marker_shown(); }, kFirstScreenLimit)) {
      return "the client's screen at the smaller size did not show the marker";
    }
    session.keep_up_until(resized + kSettleFor);
    const auto small = session.resident();
    if (!large || !small) return "cannot read the server's resident memory";
    std::printf("round %llu after the output at %ux%u %.1f MiB, 10 s after the resize to %ux%u %.1f MiB\n",
                static_cast<unsigned long long>(round), kShrinkLarge.cols, kShrinkLarge.rows, mib(*large),
                kShrinkSmall.cols, kShrinkSmall.rows, mib(*small));
    std::fflush(stdout);
  }
  return session.end_cleanly();
}

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--shrink") {
      options.shrink = true;
    } else if (arg == "--kinds" && has_value) {
      const auto kinds = parse_comma_list(argv[++i], parse_row_kind);
      if (!kinds) return std::nullopt;
      options.kinds = *kinds;
    } else if (arg == "--size" && has_value) {
      const auto size = parse_window_size(argv[++i]);
      if (!size) return std::nullopt;
      options.size = *size;
    } else if ((arg == "--rows" || arg == "--scrollback" || arg == "--rounds") && has_value) {
      const auto value = quenlar::parse_decimal<std::uint64_t>(argv[++i]);
      // No history is a size worth measuring; no rows or no rounds is not.
      if (!value || (arg != "--scrollback" && *value == 0)) return std::nullopt;
      std::uint64_t& target = arg == "--rows" ? options.rows : arg == "--scrollback" ? options.scrollback : options.rounds;
      target = *value;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: history_memory [--kinds digits,colours,cjk] [--size COLSxROWS] [--rows N] [--scrollback N]\n"
                 "       history_memory --shrink [--rounds N]\n");
    return 2;
  }
  use_sibling_binary();
  if (!options->shrink) return history_runs(*options);
  if (const std::string error = shrink_runs(options->rounds); !error.empty()) {
    std::fprintf(stderr, "history_memory: --shrink: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
