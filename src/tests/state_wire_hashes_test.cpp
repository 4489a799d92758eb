// What the renderer sends, pinned: a change of any hash in
// state_wire_hashes.txt (beside this file) means the bytes a client receives
// changed. A fixed set of inputs goes through the host Terminal, a snapshot
// follows every chunk, and every server message (State::diff_from between
// states, as the session sends them) is hashed with 64-bit FNV-1a; each line
// of the list holds one input, one step, the hash and the message's length.
//
// The inputs: the files of fuzz/corpus/screen (at the size and with the modes
// their first two bytes choose), the files of fuzz/corpus/e2e (at the size and
// with the scrollback their header chooses), the texts the feed and diff
// benchmarks generate, and the full-width rows of the history benchmarks.
// Each runs in chunks at its first window size to a client that keeps up;
// then the window changes, a few lines scroll, and the input runs again at
// the second size. After each run, a client that was sent nothing since the
// run began and a client that comes afresh are sent the newest state too. An
// e2e file also runs first as the session its header describes, with its
// cuts, resizes, returns and lagging client (fuzz/src/e2e_session.hpp).
//
// A change meant to change the wire writes the list anew; its diff then
// shows which inputs and steps changed:
//   QUENLAR_WRITE_WIRE_HASHES=1 build/debug/src/quenlar_tests --gtest_filter='WireHashes.*'

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench/feed_texts.hpp"
#include "bench/frame_text.hpp"
#include "bench/history_rows.hpp"
#include "fuzz/src/e2e_session.hpp"
#include "src/common/settings.hpp"
#include "src/state/snapshot.hpp"
#include "src/state/state.hpp"
#include "src/state/terminal.hpp"
#include "vt/src/screen/fuzz.hpp"

namespace quenlar {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = QUENLAR_SOURCE_DIR;
const fs::path kListPath = kSourceDir / "src/tests/state_wire_hashes.txt";
constexpr const char* kWriteVariable = "QUENLAR_WRITE_WIRE_HASHES";

struct WindowSize {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The size the benchmark texts start at, as the benchmarks measure them.
constexpr WindowSize kBenchSize{80, 24};
// The size every input runs at second: odd columns, so double-width text
// meets the right edge; narrower than the benchmark texts' window, so their
// rows rewrap into more, and wider than most corpus windows, so their rows
// join again. An input that starts there runs second at the other size.
constexpr WindowSize kSecondSize{47, 13};
constexpr WindowSize kSecondSizeElse{80, 24};
// Corpus files are cut into pieces this long, so the states in between, with
// sequences cut in two, are sent too.
constexpr std::size_t kCorpusChunk = 32;
// The benchmark texts go in reads of shell output.
constexpr std::size_t kReadChunk = 8192;
// Enough of each benchmark text to scroll more rows than the live store
// keeps (300), so rows leave it too.
constexpr std::size_t kBenchTextBytes = 64 << 10;
constexpr std::uint64_t kBenchRows = 400;
// The scroll between the two runs: CAN ends a sequence the input left open,
// the cursor goes to the bottom of the region and three lines scroll it.
constexpr std::string_view kScroll = "\x18\x1b[999B\r\nscrolled 1\r\nscrolled 2\r\nscrolled 3";

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

std::string size_name(WindowSize size) { return std::to_string(size.cols) + "x" + std::to_string(size.rows); }

// The list's lines, in the order the messages are made: "<input> <step>
// <hash> <length>".
class WireLog {
 public:
  void add(const std::string& input, const std::string& step, const std::string& message) {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(message)));
    lines_.push_back(input + " " + step + " " + hash + " " + std::to_string(message.size()));
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

struct Input {
  std::string name;
  WindowSize first;
  std::vector<std::string> chunks;  // the output, a snapshot after each
  ScrollbackSettings scrollback = {};
  std::string setup = {};  // fed before the first chunk, with no state of its own
};

std::vector<std::string> cut(std::string_view bytes, std::size_t length) {
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < bytes.size(); at += length) chunks.emplace_back(bytes.substr(at, length));
  if (chunks.empty()) chunks.emplace_back();  // an empty input still makes one state
  return chunks;
}

// Where the host terminal keeps its styles: its own table, or one of these
// limits (see TheSameFromAFullStyleTable).
struct Styles {
  std::optional<StyleTableLimits> limits;
};

void run_at_two_sizes(const Input& in, WireLog& log, const Styles& styles = {}) {
  Terminal t = Terminal::create(in.first.cols, in.first.rows, QueryColors{});
  if (styles.limits) t.use_style_table(std::make_shared<StyleTable>(*styles.limits));
  t.set_scrollback(in.scrollback);
  (void)t.feed(in.setup);
  State sent = State::initial();  // what the client that keeps up was sent last
  const auto frame = [&](const std::string& step) {
    State now = snapshot(t);
    log.add(in.name, step, now.diff_from(sent));
    sent = std::move(now);
  };
  const auto run = [&](WindowSize size) {
    const State before = sent;
    const std::string at = size_name(size);
    for (std::size_t i = 0; i < in.chunks.size(); ++i) {
      (void)t.feed(in.chunks[i]);
      frame(at + "/chunk-" + std::to_string(i + 1));
    }
    if (before.generation() != 0) log.add(in.name, at + "/catch-up", sent.diff_from(before));
    log.add(in.name, at + "/fresh", sent.diff_from(State::initial()));
  };
  run(in.first);
  const WindowSize second = in.first == kSecondSize ? kSecondSizeElse : kSecondSize;
  t.resize(second.cols, second.rows);
  frame("resize-" + size_name(second));
  (void)t.feed(kScroll);
  frame("scroll");
  run(second);
}

// The clients of an e2e session, whose messages are only hashed.
class HashedClients final : public fuzz::E2eClients {
 public:
  HashedClients(std::string input, WireLog& log) : input_(std::move(input)), log_(log) {}
  void restart(fuzz::E2eClient, std::int32_t, std::int32_t) override {}
  void send(fuzz::E2eClient client, const State& old, const State& now, const Terminal&) override {
    const bool steady = client == fuzz::E2eClient::Steady;
    const int n = ++(steady ? steady_sent_ : lagging_sent_);
    log_.add(input_, std::string(steady ? "plan/steady-" : "plan/lagging-") + std::to_string(n), now.diff_from(old));
  }

 private:
  std::string input_;
  WireLog& log_;
  int steady_sent_ = 0;
  int lagging_sent_ = 0;
};

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The corpus folder's files, by name.
std::vector<fs::path> corpus_files(std::string_view target) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& item : fs::directory_iterator(kSourceDir / "fuzz/corpus" / target)) {
    if (item.is_regular_file()) files.push_back(item.path());
  }
  std::ranges::sort(files);
  return files;
}

// The modes the screen target sets on its Screen, as a program sets them.
std::string screen_setup_sequences(const screen::FuzzSetup& setup) {
  std::string out;
  if (!setup.autowrap) out += "\x1b[?7l";
  if (setup.origin_mode) out += "\x1b[?6h";
  if (setup.alternate_screen) out += "\x1b[?1049h";
  if (setup.insert_mode) out += "\x1b[4h";
  if (setup.lr_margin_mode) out += "\x1b[?69h";
  return out;
}

void screen_corpus(WireLog& log, const Styles& styles = {}) {
  for (const fs::path& file : corpus_files("screen")) {
    const std::string bytes = file_bytes(file);
    const screen::FuzzSetup setup = screen::read_fuzz_setup(bytes);
    Input in{"screen/" + file.filename().string(),
             {static_cast<std::uint16_t>(setup.cols), static_cast<std::uint16_t>(setup.rows)},
             cut(screen::fuzz_output(bytes), kCorpusChunk)};
    in.scrollback.rows = setup.history_limit;
    in.setup = screen_setup_sequences(setup);
    run_at_two_sizes(in, log, styles);
  }
}

// With `with_plans`, each file's session plan runs first.
void e2e_corpus(WireLog& log, bool with_plans = true, const Styles& styles = {}) {
  for (const fs::path& file : corpus_files("e2e")) {
    const std::string bytes = file_bytes(file);
    const std::string name = "e2e/" + file.filename().string();
    const fuzz::E2ePlan plan = fuzz::read_e2e_plan(bytes);
    if (with_plans) {
      HashedClients clients(name, log);
      fuzz::run_e2e_session(plan, clients);
    }
    run_at_two_sizes({name, {plan.cols, plan.rows}, cut(plan.output, kCorpusChunk), plan.scrollback}, log, styles);
  }
}

void bench_texts(WireLog& log, const Styles& styles = {}) {
  for (const bench::FeedText& text : bench::kFeedTexts) {
    run_at_two_sizes({std::string("bench/") + text.name, kBenchSize, cut(text.make(kBenchTextBytes), kReadChunk)},
                     log, styles);
  }
  const int cols = kBenchSize.cols;
  const int rows = kBenchSize.rows;
  run_at_two_sizes({"bench/frames",
                    kBenchSize,
                    {bench::full_screen(cols, rows, 0), bench::frame_change(cols, rows, 1, 1),
                     bench::frame_change(cols, rows, 1, 2), bench::frame_change(cols, rows, rows, 1),
                     bench::frame_change(cols, rows, rows, 2)}},
                   log, styles);
  for (const bench::NamedRowKind& kind : bench::kRowKinds) {
    const std::string text = bench::full_width_rows_text(kind.kind, kBenchRows, kBenchSize.cols, "\r\n");
    run_at_two_sizes({"bench/rows-" + std::string(kind.name), kBenchSize, cut(text, kReadChunk)}, log, styles);
  }
}

std::string key_of(const std::string& line) {
  const std::size_t input_end = line.find(' ');
  return line.substr(0, line.find(' ', input_end + 1));
}

std::string input_of(const std::string& key) { return key.substr(0, key.find(' ')); }

std::string value_of(const std::string& line) { return line.substr(key_of(line).size() + 1); }

// Lines of the list, without its comments.
std::vector<std::string> read_list() {
  std::vector<std::string> lines;
  std::ifstream in(kListPath);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

void write_list(const std::vector<std::string>& lines) {
  std::ofstream out(kListPath);
  out << "# The wire pinned by state_wire_hashes_test.cpp: <input> <step> <FNV-1a of the message> <its length>.\n"
         "# Written by QUENLAR_WRITE_WIRE_HASHES=1 quenlar_tests --gtest_filter='WireHashes.*'.\n";
  for (const std::string& line : lines) out << line << '\n';
  ASSERT_TRUE(out.flush()) << "cannot write " << kListPath;
}

// Per input, how many of its steps differ from the list, and the first.
std::string differences(const std::vector<std::string>& made, const std::vector<std::string>& listed) {
  std::map<std::string, std::string> expected;
  for (const std::string& line : listed) expected.emplace(key_of(line), value_of(line));
  struct Changed {
    int steps = 0;
    int changed = 0;
    std::string first;
  };
  std::map<std::string, Changed> inputs;
  std::vector<std::string> order;  // inputs in the order they ran
  for (const std::string& line : made) {
    const std::string key = key_of(line);
    Changed& c = inputs[input_of(key)];
    ++c.steps;
    const auto found = expected.find(key);
    std::string what;
    if (found == expected.end()) {
      what = key + ": not in the list";
    } else {
      if (found->second != value_of(line)) what = key + ": listed " + found->second + ", sent " + value_of(line);
      expected.erase(found);
    }
    if (what.empty()) continue;
    if (c.changed++ == 0) {
      c.first = what;
      order.push_back(input_of(key));
    }
  }
  std::string out;
  for (const std::string& input : order) {
    const Changed& c = inputs[input];
    out += c.first + " (steps of the input that differ: " + std::to_string(c.changed) + " of " +
           std::to_string(c.steps) + ")\n";
  }
  for (const auto& [key, value] : expected) out += key + ": listed, no longer sent\n";
  return out;
}

TEST(WireHashes, EveryInputAtTwoSizes) {
  WireLog log;
  screen_corpus(log);
  e2e_corpus(log);
  bench_texts(log);
  const std::vector<std::string>& made = log.lines();
  std::set<std::string> keys;
  for (const std::string& line : made) ASSERT_TRUE(keys.insert(key_of(line)).second) << "twice: " << line;

  if (std::getenv(kWriteVariable) != nullptr) {
    write_list(made);
    GTEST_SKIP() << "wrote " << made.size() << " lines to " << kListPath.string();
  }
  const std::vector<std::string> listed = read_list();
  ASSERT_FALSE(listed.empty()) << "no list at " << kListPath.string() << "; " << kWriteVariable
                               << "=1 writes it";
  const std::string diff = differences(made, listed);
  EXPECT_TRUE(diff.empty()) << "the wire changed; if that is meant, " << kWriteVariable
                            << "=1 writes the list anew:\n"
                            << diff;
}

// The same wire from a host whose style table is full from the start: it
// deduplicates two styles, so nearly every style gets a spare entry of its
// own, and it collects after every sixteen new entries, so the entries of
// the states the clients still hold must survive collections. (The session
// plans of the e2e files run their terminal with the usual table.)
TEST(WireHashes, TheSameFromAFullStyleTable) {
  const Styles full{StyleTableLimits{2, 16}};
  WireLog log;
  screen_corpus(log, full);
  e2e_corpus(log, false, full);
  bench_texts(log, full);
  std::map<std::string, std::string> listed;
  for (const std::string& line : read_list()) listed.emplace(key_of(line), value_of(line));
  ASSERT_FALSE(listed.empty()) << "no list at " << kListPath.string();
  int differing = 0;
  for (const std::string& line : log.lines()) {
    const auto found = listed.find(key_of(line));
    const bool same = found != listed.end() && found->second == value_of(line);
    if (!same && ++differing <= 5) {
      ADD_FAILURE() << line << " (listed: " << (found == listed.end() ? "none" : found->second) << ")";
    }
  }
  EXPECT_EQ(differing, 0) << "of " << log.lines().size() << " messages";
}

}  // namespace
}  // namespace quenlar
