// Throughput of the host terminal's feed: the emulator plus what the session
// does after every chunk (the live store copies each new history row, bells,
// relayed items, images). With file arguments, each file is measured;
// without, generated plain ASCII lines, SGR-dense text, CJK text and short
// numbered lines (bench/feed_texts.hpp). Input goes in 8192-byte chunks into
// a terminal of `--size COLSxROWS` (80x24 when not given) with the default
// scrollback settings (1000 history rows, a live store of 300), one warm-up
// pass and then several timed passes, of which the fastest counts; one line
// per input:
// "<name> <MB/s> MB/s" (MB = 10^6 bytes).
//
// `--write-inputs DIR` writes the generated inputs into DIR, one file named
// after each, and measures nothing: bench/compare_feed feeds the same files
// to the independent emulator.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/feed_texts.hpp"
#include "bench/window_size.hpp"
#include "src/common/settings.hpp"
#include "src/state/terminal.hpp"

namespace {

constexpr std::size_t kChunk = 8192;          // the size of one read of shell output
constexpr std::size_t kGeneratedBytes = 8 << 20;  // per generated input
constexpr int kPasses = 5;
void feed_all(quenlar::Terminal& t, std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) t.feed(bytes.substr(at, kChunk));
}

// The fastest of the timed passes: other work on the machine only ever
// slows a pass down.
double measure(std::string_view bytes, quenlar::bench::WindowSize size) {
  quenlar::Terminal terminal = quenlar::Terminal::create(size.cols, size.rows, quenlar::QueryColors{});
  terminal.set_scrollback(quenlar::ScrollbackSettings{});
  feed_all(terminal, bytes);  // warm-up: history and store full, buffers grown
  double best = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    feed_all(terminal, bytes);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::max(best, static_cast<double>(bytes.size()) / took.count() / 1e6);
  }
  return best;
}

int usage() {
  std::fprintf(stderr, "usage: feed_throughput [--size COLSxROWS] [FILE...]\n"
                       "       feed_throughput --write-inputs DIR\n");
  return 2;
}

int write_inputs(const std::string& dir) {
  for (const quenlar::bench::FeedText& input : quenlar::bench::kFeedTexts) {
    const std::string path = dir + "/" + input.name;
    std::ofstream file(path, std::ios::binary);
    file << input.make(kGeneratedBytes);
    if (!file.flush()) {
      std::fprintf(stderr, "feed_throughput: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  quenlar::bench::WindowSize size;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--size" && i + 1 < argc) {
      const auto parsed = quenlar::bench::parse_window_size(argv[++i]);
      if (!parsed) return usage();
      size = *parsed;
    } else if (arg == "--write-inputs" && i + 1 < argc) {
      return write_inputs(argv[i + 1]);
    } else if (arg.starts_with("--")) {
      return usage();
    } else {
      files.emplace_back(arg);
    }
  }
  for (const std::string& path : files) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "feed_throughput: cannot read %s\n", path.c_str());
      return 1;
    }
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::printf("%s %.1f MB/s\n", path.c_str(), measure(bytes, size));
    std::fflush(stdout);
  }
  if (!files.empty()) return 0;
  for (const quenlar::bench::FeedText& input : quenlar::bench::kFeedTexts) {
    std::printf("%s %.1f MB/s\n", input.name, measure(input.make(kGeneratedBytes), size));
    std::fflush(stdout);
  }
  return 0;
}
