// What a real session costs the server per window size for the same output:
// 16 MiB of short text lines, `cat` of a file in the session's shell, through
// the release binary and a test client over loopback that acknowledges every
// state (and keeps no history, so it keeps up at every size). For each size a fresh server runs; the line printed is
//   <cols>x<rows> <cpu ms> ms <rss KiB> KiB
// with the server's CPU time (user + system, all threads) from the command
// until its last line shows on the client, and the server's peak resident
// memory (VmHWM) over its whole life, read before it exits.
//
// `--silent`: the client stops answering once the shell has the command, and
// the shell writes the file again and again for 10 s; the server then holds
// every state it sent and was never acknowledged for. The line is the same,
// with the CPU time of those 10 s.
//
// `--sizes COLSxROWS,...` replaces the sizes measured (100x30, 400x120 and
// 1024x512; 1024x512 and 200x60 with --silent). Runs the binary next to
// this program (../src/quenlar), or the one QUENLAR_BINARY names.

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/session_bench.hpp"
#include "bench/window_size.hpp"
#include "tests/e2e/e2e_support.hpp"
#include "tests/e2e/session_server.hpp"

namespace {

using namespace quenlar::e2e;
using namespace std::chrono_literals;
using quenlar::bench::WindowSize;

constexpr std::size_t kOutputBytes = 16 << 20;  // the same output at every size
// Deadlines for each phase, so a broken server ends the run instead of
// hanging it.
constexpr auto kFirstScreenLimit = 20s;
constexpr auto kOutputLimit = 600s;
constexpr auto kEndLimit = 10s;
// How long the shell writes to a client that does not answer.
constexpr auto kSilentFor = 10s;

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

struct Figures {
  double cpu_ms = 0;
  std::uint64_t peak_kib = 0;
};

using Outcome = std::expected<Figures, std::string>;

// A server and a client of the given size with the shell at its prompt.
struct Session {
  RunningServer server;
  SessionClient client;

  explicit Session(WindowSize size)
      : server(start_server({}, {{"SHELL", "/bin/sh"}, {"ENV", std::nullopt}, {"QUENLAR_DEBUG", std::nullopt}})),
        client(server.key, server.port, size.cols, size.rows) {
    client.limit_history(0);
  }

  std::string start(WindowSize size) {
    if (!server.started()) return "the server did not announce itself";
    client.send_input(resize_to(size.cols, size.rows));
    client.send_input(keystroke("echo ready-$((2*3))\r"));
    if (!client.pump_until([&] { return rows_ending_with(client.screen(), "ready-6") == 1; }, kFirstScreenLimit)) {
      return "no first screen";
    }
    return {};
  }

  std::optional<std::uint64_t> cpu() const { return cpu_ticks(server.process.pid); }

  // The figures since `cpu_before`, read while the server still runs.
  Outcome figures(std::optional<std::uint64_t> cpu_before) const {
    const auto cpu_after = cpu();
    const auto peak = quenlar::bench::peak_resident_kib(server.process.pid);
    if (!cpu_before || !cpu_after || !peak) return std::unexpected("cannot read the server's figures");
    return Figures{quenlar::bench::ticks_to_ms(*cpu_after - *cpu_before), *peak};
  }
};

Outcome acknowledged_run(WindowSize size, const OutputFile& file) {
  Session session(size);
  if (auto error = session.start(size); !error.empty()) return std::unexpected(error);
  SessionClient& client = session.client;
  const auto cpu_before = session.cpu();
  // The marker is computed by the shell, so the command's own echo never
  // reads as it.
  client.send_input(keystroke("cat " + file.path() + "; echo cost-$((6*7))\r"));
  if (!client.pump_until([&] { return rows_reading(client.screen(), "cost-42") == 1; }, kOutputLimit)) {
    return std::unexpected("the output did not reach the client");
  }
  const Outcome figures = session.figures(cpu_before);
  client.begin_shutdown();
  std::optional<int> status;
  client.pump_until([&] { return (status = session.server.wait(1ms)).has_value(); }, kEndLimit);
  if (status != 0) return std::unexpected("the session did not end cleanly after the client's shutdown");
  return figures;
}

Outcome silent_run(WindowSize size, const OutputFile& file) {
  Session session(size);
  if (auto error = session.start(size); !error.empty()) return std::unexpected(error);
  SessionClient& client = session.client;
  client.send_input(keystroke("while :; do cat " + file.path() + "; done\r"));
  if (!client.pump_until([&] { return client.own_acked() == client.own_num(); }, kFirstScreenLimit)) {
    return std::unexpected("the server did not take the command");
  }
  const auto cpu_before = session.cpu();
  std::this_thread::sleep_for(kSilentFor);  // not a wait for a condition: the silence is what is measured
  const Outcome figures = session.figures(cpu_before);
  session.server.signal(SIGTERM);
  if (!session.server.wait(kEndLimit)) return std::unexpected("the session did not end on SIGTERM");
  return figures;
}

int usage() {
  std::fprintf(stderr, "usage: session_cost [--silent] [--sizes COLSxROWS[,COLSxROWS...]]\n");
  return 2;
}

std::optional<std::vector<WindowSize>> parse_sizes(std::string_view text) {
  std::vector<WindowSize> sizes;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const auto size = quenlar::bench::parse_window_size(text.substr(0, comma));
    if (!size) return std::nullopt;
    sizes.push_back(*size);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  }
  if (sizes.empty()) return std::nullopt;
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  bool silent = false;
  std::optional<std::vector<WindowSize>> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--silent") {
      silent = true;
    } else if (arg == "--sizes" && i + 1 < argc) {
      sizes = parse_sizes(argv[++i]);
      if (!sizes) return usage();
    } else {
      return usage();
    }
  }
  if (!sizes) {
    sizes = silent ? std::vector<WindowSize>{{1024, 512}, {200, 60}}
                   : std::vector<WindowSize>{{100, 30}, {400, 120}, {1024, 512}};
  }
  quenlar::bench::use_sibling_binary();
  const OutputFile file;
  if (!file.ready()) {
    std::fprintf(stderr, "session_cost: cannot write the output file\n");
    return 1;
  }
  for (const WindowSize size : *sizes) {
    const Outcome outcome = silent ? silent_run(size, file) : acknowledged_run(size, file);
    if (!outcome) {
      std::fprintf(stderr, "session_cost: %ux%u: %s\n", size.cols, size.rows, outcome.error().c_str());
      return 1;
    }
    std::printf("%ux%u %.0f ms %llu KiB\n", size.cols, size.rows, outcome->cpu_ms,
                static_cast<unsigned long long>(outcome->peak_kib));
    std::fflush(stdout);
  }
  return 0;
}
