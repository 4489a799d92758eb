// What a real session costs the server per window size for the same output,
// through the release binary and a test client over loopback (the client
// keeps no history, so it keeps up at every size). For each size a fresh
// server runs.
//
// By default the output is 16 MiB of short text lines, `cat` of a file in the
// session's shell, to a client that acknowledges every state; the line is
//   <cols>x<rows> <cpu ms> ms <rss KiB> KiB <states> states/s
// with the server's CPU time (user + system, all threads) from the command
// until its last line shows on the client, the server's peak resident memory
// (VmHWM) over its whole life, read before it exits, and the states the client
// received per second meanwhile.
//
// `--full-width`: the output is instead 10 s of rows one column narrower than
// the window (tests/e2e/full_width_rows.hpp), so every row is new between
// two frames; the line is
//   <cols>x<rows> <states> states/s peak <KiB> KiB after <KiB> KiB
// with the states received per second from 1 s to 9 s into the output, the
// peak resident memory when the output has ended, and the resident memory
// (VmRSS) 10 s later. The client's screen is checked row by row at the end.
//
// `--silent`: the client stops answering once the shell has the command, and
// the shell writes for 12 s (the short lines again and again, or the full-width
// rows with --full-width); after 10 s the client hears again. The line is
//   <cols>x<rows> <cpu ms> ms peak <KiB> KiB after <KiB> KiB
// with the CPU time and the peak resident memory of the 10 s without answers
// (read before the client hears again) and the resident memory 10 s after it
// heard again. With --full-width the client's screen is checked then too.
//
// `--own-styles`: the output is instead whole frames in which every cell has
// a style of its own, a direct colour never used before (bench/own_styles.hpp,
// written by this program itself, `--write-own-styles COLSxROWS SECONDS
// [backgrounds]`), for 10 s to a client that keeps up, the line as with
// --full-width; with --silent for 12 s to one that stops answering, the line
// as with --silent. `--own-backgrounds` gives each cell a direct background
// colour of its own as well.
//
// `--half-blocks`: the output is instead 60 frames of a half-block image
// (bench/own_styles.hpp, written by `--write-half-blocks COLSxROWS FRAMES`),
// every cell an upper half block in a direct colour on a direct background,
// both its own, as fast as the shell takes them, to a client that keeps up.
// The line is
//   <cols>x<rows> peak <KiB> KiB after <KiB> KiB idle <KiB> KiB over idle <KiB> KiB
// with the peak resident memory when the output has ended, the resident
// memory 10 s later, the resident memory of the idle session before the
// output, and what the session holds after it beyond that.
//
// `--sizes COLSxROWS,...` replaces the sizes measured (100x30, 400x120 and
// 1024x512; 80x24, 200x60, 400x120 and 1024x512 with --full-width; 1024x512
// and 200x60 with --silent, 400x120 and 1024x512 with both; 1024x512 with
// --own-styles; 200x60 and 400x120 with --half-blocks). Runs the binary next to this program (../src/quenlar), or
// the one QUENLAR_BINARY names.

#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/comma_list.hpp"
#include "bench/own_styles.hpp"
#include "bench/session_bench.hpp"
#include "bench/window_size.hpp"
#include "tests/e2e/e2e_support.hpp"
#include "tests/e2e/full_width_rows.hpp"
#include "tests/e2e/session_server.hpp"

namespace {

using namespace quenlar::e2e;
using namespace std::chrono_literals;
using quenlar::bench::kFirstScreenLimit;
using quenlar::bench::Session;
using quenlar::bench::WindowSize;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kOutputBytes = 16 << 20;  // the same output at every size
// Deadline for the output, so a broken server ends the run instead of
// hanging it (Session has those of the start and the end).
constexpr auto kOutputLimit = 600s;
// How long the shell writes to a client that does not answer, and how long
// it goes on writing once the client hears again.
constexpr auto kSilentFor = 10s;
constexpr int kSilentOutputSeconds = 12;
// How long the full-width rows go to a client that keeps up, and the part of
// it over which the states are counted (away from its start and end).
constexpr int kKeptUpOutputSeconds = 10;
constexpr auto kCountFrom = 1s;
constexpr auto kCountUntil = 9s;
// When the resident memory is read again: this long after the client heard
// again, or after the output ended.
constexpr auto kSettleFor = 10s;

// Numbered lines of 8 to 57 characters, like a log or a listing.
std::string short_lines() {
  constexpr std::string_view kWords = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu ";
  std::string out;
  out.reserve(kOutputBytes + 64);
  for (unsigned n = 1; out.size() < kOutputBytes; ++n) {
    out += std::to_string(n);
    out += ' ';
    out += kWords.substr(n % 7, n % 50);
    out += '\n';
  }
  out.resize(kOutputBytes - 1);
  out += '\n';
  return out;
}

// A file of the output in a folder of its own, removed at the end.
class OutputFile {
 public:
  OutputFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "session_cost.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    std::ofstream(path(), std::ios::binary) << short_lines();
  }
  ~OutputFile() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool ready() const { return !dir_.empty() && std::filesystem::file_size(path()) == kOutputBytes; }
  std::string path() const { return dir_ + "/lines"; }

 private:
  std::string dir_;
};

using Outcome = std::expected<std::string, std::string>;  // the figures as printed

// What the shell writes, and the marker it ends with.
enum class Output { ShortLines, FullWidth, OwnStyles, OwnStylesAndBackgrounds, HalfBlocks };

// The frames of the half-block image.
constexpr int kHalfBlockFrames = 60;

// What the shell prints once the own-style frames have ended (the command's
// own echo reads "own-$((6*7))", never this).
constexpr std::string_view kOwnStylesMarker = "own-42";

// This program, which writes the own-style frames for the shell.
std::string own_path() {
  char self[PATH_MAX] = {};
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  return length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string();
}

std::string own_styles_command(WindowSize size, int seconds, bool backgrounds) {
  return own_path() + " --write-own-styles " + std::to_string(size.cols) + "x" + std::to_string(size.rows) + " " +
         std::to_string(seconds) + (backgrounds ? " backgrounds" : "") + "; printf '\\r\\n'; echo own-$((6*7))\r";
}

std::string half_blocks_command(WindowSize size) {
  return own_path() + " --write-half-blocks " + std::to_string(size.cols) + "x" + std::to_string(size.rows) + " " +
         std::to_string(kHalfBlockFrames) + "; echo own-$((6*7))\r";
}

// The command that makes the output for `seconds` (the short lines: as long
// as the time-out lets them run, again and again), and the marker it ends
// with.
std::string output_command(Output output, WindowSize size, int seconds, const OutputFile& file) {
  switch (output) {
    case Output::FullWidth:
      return full_width_command(size.cols, seconds);
    case Output::OwnStyles:
    case Output::OwnStylesAndBackgrounds:
      return own_styles_command(size, seconds, output == Output::OwnStylesAndBackgrounds);
    case Output::HalfBlocks:
      return half_blocks_command(size);
    case Output::ShortLines:
      break;
  }
  // The time-out may cut a line short: a line end before the marker gives it
  // a row of its own.
  return "timeout " + std::to_string(seconds) + " sh -c 'while :; do cat " + file.path() +
         "; done'; printf '\\r\\n'; echo cost-$((6*7))\r";
}

std::string_view output_marker(Output output) {
  switch (output) {
    case Output::FullWidth:
      return kFullWidthMarker;
    case Output::OwnStyles:
    case Output::OwnStylesAndBackgrounds:
    case Output::HalfBlocks:
      return kOwnStylesMarker;
    case Output::ShortLines:
      break;
  }
  return "cost-42";
}

// Writes all of `bytes` to standard output; false when it cannot.
bool write_out(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t wrote = ::write(STDOUT_FILENO, bytes.data() + at, bytes.size() - at);
    if (wrote <= 0) return false;
    at += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Writes own-style frames of that size to standard output for `seconds`.
int write_own_styles(WindowSize size, int seconds, bool backgrounds) {
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  std::uint32_t colour = 1;
  while (Clock::now() < until) {
    if (!write_out(quenlar::bench::own_style_frame(size.cols, size.rows, colour, backgrounds))) return 1;
  }
  return 0;
}

// Writes the frames of a half-block image of that size to standard output.
int write_half_blocks(WindowSize size, int frames) {
  std::uint32_t pixel = 1;
  for (int f = 0; f < frames; ++f) {
    if (!write_out(quenlar::bench::half_block_frame(size.cols, size.rows, pixel, f == 0))) return 1;
  }
  return 0;
}

std::string kib(std::uint64_t value) { return std::to_string(value) + " KiB"; }

double per_second(std::uint64_t count, Clock::duration over) {
  return static_cast<double>(count) / std::chrono::duration<double>(over).count();
}

Outcome short_lines_run(WindowSize size, const OutputFile& file) {
  Session session(size);
  if (auto error = session.start(size); !error.empty()) return std::unexpected(error);
  SessionClient& client = session.client;
  const auto cpu_before = session.cpu();
  const std::uint64_t states_before = client.server_num();
  const auto begin = Clock::now();
  // The marker is computed by the shell, so the command's own echo never
  // reads as it.
  client.send_input(keystroke("cat " + file.path() + "; echo cost-$((6*7))\r"));
  if (!client.pump_until([&] { return rows_reading(client.screen(), "cost-42") == 1; }, kOutputLimit)) {
    return std::unexpected("the output did not reach the client");
  }
  const double states = per_second(client.server_num() - states_before, Clock::now() - begin);
  const auto cpu_after = session.cpu();
  const auto peak = session.peak();
  if (!cpu_before || !cpu_after || !peak) return std::unexpected("cannot read the server's figures");
  if (auto error = session.end_cleanly(); !error.empty()) return std::unexpected(error);
  char line[128];
  std::snprintf(line, sizeof(line), "%.0f ms %s %.0f states/s",
                quenlar::bench::ticks_to_ms(*cpu_after - *cpu_before), kib(*peak).c_str(), states);
  return line;
}

Outcome kept_up_run(WindowSize size, Output output, const OutputFile& file) {
  Session session(size);
  if (auto error = session.start(size); !error.empty()) return std::unexpected(error);
  SessionClient& client = session.client;
  const auto begin = Clock::now();
  client.send_input(keystroke(output_command(output, size, kKeptUpOutputSeconds, file)));
  session.keep_up_until(begin + kCountFrom);
  const std::uint64_t states_before = client.server_num();
  session.keep_up_until(begin + kCountUntil);
  const double states = per_second(client.server_num() - states_before, kCountUntil - kCountFrom);
  const std::string_view marker = output_marker(output);
  const auto marker_shown = [&] { return rows_reading(client.screen(), marker) == 1; };
  if (!client.pump_until(marker_shown, kOutputLimit)) return std::unexpected("the output did not end on the client");
  const auto peak = session.peak();
  session.keep_up_until(Clock::now() + kSettleFor);
  const auto after = session.resident();
  if (!peak || !after) return std::unexpected("cannot read the server's figures");
  if (output == Output::FullWidth) {
    if (auto error = check_full_width_end(client.screen()); !error.empty()) {
      return std::unexpected("the client's screen: " + error);
    }
  }
  if (auto error = session.end_cleanly(); !error.empty()) return std::unexpected(error);
  char line[128];
  std::snprintf(line, sizeof(line), "%.0f states/s peak %s after %s", states, kib(*peak).c_str(),
                kib(*after).c_str());
  return line;
}

Outcome half_blocks_run(WindowSize size, const OutputFile& file) {
  Session session(size);
  if (auto error = session.start(size); !error.empty()) return std::unexpected(error);
  SessionClient& client = session.client;
  const auto idle = session.resident();
  client.send_input(keystroke(output_command(Output::HalfBlocks, size, 0, file)));
  const std::string_view marker = output_marker(Output::HalfBlocks);
  if (!client.pump_until([&] { return rows_reading(client.screen(), marker) == 1; }, kOutputLimit)) {
    return std::unexpected("the output did not end on the client");
  }
  const auto peak = session.peak();
  session.keep_up_until(Clock::now() + kSettleFor);
  const auto after = session.resident();
  if (!idle || !peak || !after) return std::unexpected("cannot read the server's figures");
  if (auto error = session.end_cleanly(); !error.empty()) return std::unexpected(error);
  char line[160];
  std::snprintf(line, sizeof(line), "peak %s after %s idle %s over idle %lld KiB", kib(*peak).c_str(),
                kib(*after).c_str(), kib(*idle).c_str(),
                static_cast<long long>(*after) - static_cast<long long>(*idle));
  return line;
}

Outcome silent_run(WindowSize size, const OutputFile& file, Output output) {
  Session session(size);
  if (auto error = session.start(size); !error.empty()) return std::unexpected(error);
  SessionClient& client = session.client;
  client.send_input(keystroke(output_command(output, size, kSilentOutputSeconds, file)));
  if (!client.pump_until([&] { return client.own_acked() == client.own_num(); }, kFirstScreenLimit)) {
    return std::unexpected("the server did not take the command");
  }
  const auto cpu_before = session.cpu();
  std::this_thread::sleep_for(kSilentFor);  // not a wait for a condition: the silence is what is measured
  const auto cpu_after = session.cpu();
  const auto peak = session.peak();
  const auto heard_again = Clock::now();
  const std::string_view marker = output_marker(output);
  if (!client.pump_until([&] { return rows_reading(client.screen(), marker) == 1; }, kOutputLimit)) {
    return std::unexpected("the output did not end on the client");
  }
  session.keep_up_until(heard_again + kSettleFor);
  const auto after = session.resident();
  if (!cpu_before || !cpu_after || !peak || !after) return std::unexpected("cannot read the server's figures");
  if (output == Output::FullWidth) {
    if (auto error = check_full_width_end(client.screen()); !error.empty()) {
      return std::unexpected("the client's screen: " + error);
    }
  }
  if (auto error = session.end_cleanly(); !error.empty()) return std::unexpected(error);
  char line[128];
  std::snprintf(line, sizeof(line), "%.0f ms peak %s after %s", quenlar::bench::ticks_to_ms(*cpu_after - *cpu_before),
                kib(*peak).c_str(), kib(*after).c_str());
  return line;
}

int usage() {
  std::fprintf(stderr,
               "usage: session_cost [--silent] [--full-width | --own-styles [--own-backgrounds]]\n"
               "                    [--sizes COLSxROWS[,COLSxROWS...]]\n"
               "       session_cost --half-blocks [--sizes COLSxROWS[,COLSxROWS...]]\n"
               "       session_cost --write-own-styles COLSxROWS SECONDS [backgrounds]\n"
               "       session_cost --write-half-blocks COLSxROWS FRAMES\n");
  return 2;
}

std::vector<WindowSize> default_sizes(bool silent, Output output) {
  if (output == Output::OwnStyles || output == Output::OwnStylesAndBackgrounds) return {{1024, 512}};
  if (output == Output::HalfBlocks) return {{200, 60}, {400, 120}};
  const bool full_width = output == Output::FullWidth;
  if (silent && full_width) return {{400, 120}, {1024, 512}};
  if (silent) return {{1024, 512}, {200, 60}};
  if (full_width) return {{80, 24}, {200, 60}, {400, 120}, {1024, 512}};
  return {{100, 30}, {400, 120}, {1024, 512}};
}

}  // namespace

int main(int argc, char** argv) {
  bool silent = false;
  Output output = Output::ShortLines;
  std::optional<std::vector<WindowSize>> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--silent") {
      silent = true;
    } else if (arg == "--full-width") {
      output = Output::FullWidth;
    } else if (arg == "--own-styles") {
      if (output != Output::OwnStylesAndBackgrounds) output = Output::OwnStyles;
    } else if (arg == "--own-backgrounds") {
      output = Output::OwnStylesAndBackgrounds;
    } else if (arg == "--half-blocks") {
      output = Output::HalfBlocks;
    } else if (arg == "--write-half-blocks" && i + 2 < argc) {
      const auto size = quenlar::bench::parse_window_size(argv[i + 1]);
      const int frames = std::atoi(argv[i + 2]);
      if (!size || frames <= 0) return usage();
      return write_half_blocks(*size, frames);
    } else if (arg == "--write-own-styles" && i + 2 < argc) {
      const auto size = quenlar::bench::parse_window_size(argv[i + 1]);
      const int seconds = std::atoi(argv[i + 2]);
      const bool backgrounds = i + 3 < argc && std::string_view(argv[i + 3]) == "backgrounds";
      if (!size || seconds <= 0) return usage();
      return write_own_styles(*size, seconds, backgrounds);
    } else if (arg == "--sizes" && i + 1 < argc) {
      sizes = quenlar::bench::parse_comma_list(argv[++i], quenlar::bench::parse_window_size);
      if (!sizes) return usage();
    } else {
      return usage();
    }
  }
  if (!sizes) sizes = default_sizes(silent, output);
  quenlar::bench::use_sibling_binary();
  const OutputFile file;
  if (!file.ready()) {
    std::fprintf(stderr, "session_cost: cannot write the output file\n");
    return 1;
  }
  for (const WindowSize size : *sizes) {
    const Outcome outcome = output == Output::HalfBlocks   ? half_blocks_run(size, file)
                            : silent                       ? silent_run(size, file, output)
                            : output == Output::ShortLines ? short_lines_run(size, file)
                                                           : kept_up_run(size, output, file);
    if (!outcome) {
      std::fprintf(stderr, "session_cost: %ux%u: %s\n", size.cols, size.rows, outcome.error().c_str());
      return 1;
    }
    std::printf("%ux%u %s\n", size.cols, size.rows, outcome->c_str());
    std::fflush(stdout);
  }
  return 0;
}
