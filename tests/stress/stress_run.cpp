// The stress run: the real quenlar binary serves one session whose command is
// the output program (stress_output.cpp), and the end-to-end test client
// drives it for minutes as a busy user would: mixed output in bursts, the
// window resized at random among seven sizes up to 1024 x 512, a deaf spell
// of the client in every burst, a silence after every burst, and 10% of the
// datagrams of each direction lost. At the end of every burst the output
// program draws a known picture at one size, the same all run, and the run
// checks that
//   1. the server still runs and has sent nothing the client found wrong
//      (every datagram opens, every instruction decodes, the numbers move
//      as the transport lets them);
//   2. the client's screen comes to show the picture exactly, cell by cell;
//   3. after the silence that follows, the server's memory, threads and
//      descriptors are flat against those after the warm-up burst.
// Every step has a deadline, and the whole run a hard limit. Everything
// random comes from one seed, printed first; --seed repeats a run's output,
// sizes and loss draws (the timing, and so what each frame holds, still
// varies).
//
//   stress_run [--seconds N] [--seed S]       (N: 120 unless given)
//
// QUENLAR_BINARY names the server; the output program is the stress_output
// beside this program. Exit status 0 when every check passed, 1 on a
// failure, 2 on a usage error.

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/common/number.hpp"
#include "tests/e2e/e2e_support.hpp"
#include "tests/e2e/session_client.hpp"
#include "tests/e2e/session_server.hpp"
#include "tests/stress/pattern_check.hpp"
#include "tests/stress/server_figures.hpp"
#include "tests/stress/stress_schedule.hpp"

namespace quenlar::stress {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The share of datagrams lost in each direction.
constexpr double kLossShare = 0.10;
// The client's receive buffer: a whole-screen update at 1024 x 512 is a few
// thousand datagrams, which the kernel's default buffer would drop most of
// while the client applies the update before, far above the loss asked for.
constexpr int kReceiveBufferBytes = 4 << 20;
// Seconds of a run unless --seconds says otherwise.
constexpr std::uint64_t kDefaultSeconds = 120;
// The longest a run may be asked for: a day.
constexpr std::uint64_t kMaxSeconds = 86400;
// Time between two resizes within a burst, at random in this range.
constexpr milliseconds kResizeGapMin{400};
constexpr milliseconds kResizeGapMax{3000};
// A deaf spell: the client neither reads nor sends for this long.
constexpr milliseconds kDeafMin{1000};
constexpr milliseconds kDeafMax{2500};
// Figures read within a silence, the last one at its end.
constexpr int kReadingsPerSilence = 3;
// A long wait says how the session stands this often.
constexpr milliseconds kWaitNoteGap{10000};

struct Options {
  std::uint64_t seconds = kDefaultSeconds;
  std::uint64_t seed = 0;
};

constexpr std::string_view kUsage =
    "usage: stress_run [--seconds N] [--seed S]\n"
    "  Drives a session of the server named by QUENLAR_BINARY with mixed output, random resizes,\n"
    "  silences and 10% datagram loss for about N seconds (default 120; at least about 80), and\n"
    "  checks that the server still runs, that the client's screen shows what the host drew, and\n"
    "  that the server's memory, threads and descriptors stayed flat. S repeats the run of that seed.\n";

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  options.seed = std::random_device()();
  options.seed = options.seed << 32 | std::random_device()();
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const auto value = parse_decimal<std::uint64_t>(argv[++i]);
    if (!value) return std::nullopt;
    if (name == "--seconds" && *value > 0 && *value <= kMaxSeconds) {
      options.seconds = *value;
    } else if (name == "--seed") {
      options.seed = *value;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

// The output program: stress_output beside this program.
std::string output_program() {
  char self[PATH_MAX] = {};
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) return "stress_output";
  std::string path(self, static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + "stress_output";
}

class StressRun {
 public:
  StressRun(const Options& options, const Schedule& schedule)
      : options_(options), schedule_(schedule), random_(options.seed), start_(Clock::now()),
        deadline_(start_ + schedule.hard_limit) {
    reading_size_ = kSizes[random_() % kSizes.size()];
  }

  // True when every check passed.
  bool run() {
    say("seed " + std::to_string(options_.seed) + ", " + std::to_string(options_.seconds) + " s: " +
        std::to_string(schedule_.silences + 1) + " bursts of " + std::to_string(schedule_.burst.count()) +
        " s after a warm-up of " + std::to_string(schedule_.warm_up.count()) + " s, each followed by the picture and " +
        std::to_string(schedule_.silence.count()) + " s of silence at " + size_text(reading_size_));
    server_ = e2e::start_server({output_program()}, {{"QUENLAR_DEBUG", std::nullopt},
                                                      {"VIVO_SERVER_NETWORK_TMOUT", std::nullopt}});
    if (!server_.started()) return fail("the server did not announce itself: " + server_.error_output());
    client_.emplace(server_.key, server_.port, reading_size_.cols, reading_size_.rows);
    client_->limit_history(0);
    client_->forget_updates();
    client_->lose_datagrams(kLossShare, options_.seed ^ 0x5EED);
    client_->set_receive_buffer(kReceiveBufferBytes);
    client_->send_input(e2e::resize_to(static_cast<std::uint64_t>(reading_size_.cols),
                                       static_cast<std::uint64_t>(reading_size_.rows)));
    size_ = reading_size_;
    if (!wait_for_row("ready start")) return false;

    // The warm-up burst, the bursts between, and the last one, each ending
    // at a check point; the figures of the first are the baseline.
    std::optional<ServerFigures> baseline;
    const int bursts = schedule_.silences + 2;
    for (int i = 0; i < bursts; ++i) {
      const std::string tag = i == 0 ? "warm-up" : i + 1 == bursts ? "last" : std::to_string(i);
      if (!burst(i == 0 ? schedule_.warm_up : schedule_.burst, tag, i == 0) || !check_point(tag)) return false;
      const auto figures = silence(tag);
      if (!figures) return false;
      if (!baseline) {
        baseline = figures;
      } else if (!flat(*figures, *baseline, tag)) {
        return false;
      }
    }
    return end_session();
  }

 private:
  double elapsed_seconds() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
  }

  void say(const std::string& text) const {
    std::printf("stress [%6.1f s] %s\n", elapsed_seconds(), text.c_str());
    std::fflush(stdout);
  }

  static std::string size_text(Size size) { return std::to_string(size.cols) + "x" + std::to_string(size.rows); }

  bool fail(const std::string& text) {
    say("FAILED: " + text);
    if (status_) say("the server ended with status " + std::to_string(*status_));
    const std::string errors = server_.error_output();
    if (!errors.empty()) say("the server's standard error:\n" + errors);
    say("repeat with --seed " + std::to_string(options_.seed));
    return false;
  }

  bool server_alive() {
    if (!status_) status_ = server_.exited();
    return !status_;
  }

  // Keeps the session going until `done` holds, the server ends, or the
  // timeout (never past the run's hard limit) passes; true when `done` held
  // while the server ran.
  bool pump(const std::function<bool()>& done, milliseconds timeout) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline_ - Clock::now());
    const bool ended =
        client_->pump_until([&] { return !server_alive() || done(); }, std::max(milliseconds(0), std::min(timeout, left)));
    return ended && server_alive();
  }

  // Keeps the session going until `until`; false when the server ended or
  // the run's hard limit came first.
  bool keep_going_until(Clock::time_point until) {
    pump([] { return false; }, std::chrono::ceil<milliseconds>(until - Clock::now()));
    if (!server_alive()) return fail("the server ended");
    if (until > deadline_) return fail("the run passed its hard limit");
    return true;
  }

  void type(const std::string& order) { client_->send_input(e2e::keystroke(order + "\r")); }

  void resize(Size size) {
    size_ = size;
    client_->resize_window(size.cols, size.rows);
  }

  bool wait_for_row(const std::string& text) {
    auto next_note = Clock::now() + kWaitNoteGap;
    const bool shown = pump(
        [&] {
          if (Clock::now() >= next_note) {
            next_note += kWaitNoteGap;
            say("waiting for \"" + text + "\": " + traffic_text() + "; client state " +
                std::to_string(client_->own_num()) + ", acknowledged " + std::to_string(client_->own_acked()));
          }
          return client_->screen().cols() == size_.cols && client_->screen().rows() == size_.rows &&
                 e2e::row_text(client_->screen(), 0) == text;
        },
        schedule_.step_limit);
    if (!shown) {
      return fail("no \"" + text + "\" on the client's top row at " + size_text(size_) + "; it shows \"" +
                  e2e::row_text(client_->screen(), 0).substr(0, 100) + "\"");
    }
    return true;
  }

  static milliseconds random_between(std::mt19937_64& random, milliseconds low, milliseconds high) {
    return low + milliseconds(random() % static_cast<std::uint64_t>((high - low).count() + 1));
  }

  // Mixed output for `duration`, resized at random times to random sizes
  // (in the warm-up, to every other size once, so the baseline comes after
  // the server has been at each), with one deaf spell of the client.
  bool burst(std::chrono::seconds duration, const std::string& name, bool every_size) {
    // Each burst draws its own generator from the run's, so how one burst
    // goes changes nothing of the next.
    const std::uint64_t seed = random_();
    std::mt19937_64 random(random_());
    const milliseconds length = duration;
    std::vector<std::pair<milliseconds, Size>> resizes;  // after the burst's start
    if (every_size) {
      std::vector<Size> others;
      for (const Size size : kSizes) {
        if (size != size_) others.push_back(size);
      }
      std::shuffle(others.begin(), others.end(), random);
      for (std::size_t i = 0; i < others.size(); ++i) {
        resizes.emplace_back(length * static_cast<int>(i + 1) / static_cast<int>(others.size() + 1), others[i]);
      }
    } else {
      for (milliseconds at = random_between(random, kResizeGapMin, kResizeGapMax); at < length;
           at += random_between(random, kResizeGapMin, kResizeGapMax)) {
        resizes.emplace_back(at, kSizes[random() % kSizes.size()]);
      }
    }
    const milliseconds deaf_at = random_between(random, 0ms, std::max(0ms, length - kDeafMax));
    const milliseconds deaf_for = random_between(random, kDeafMin, kDeafMax);

    say("burst " + name + ": output of seed " + std::to_string(seed) + " for " + std::to_string(duration.count()) +
        " s, " + std::to_string(resizes.size()) + " resizes, deaf for " + std::to_string(deaf_for.count()) +
        " ms after " + std::to_string(deaf_at.count()) + " ms");
    type("burst " + std::to_string(seed));
    const auto start = Clock::now();
    bool deaf_done = false;
    const auto deaf_spell = [&] {
      deaf_done = true;
      if (!keep_going_until(start + deaf_at)) return false;
      // Not a wait for a condition: the client's silence is the point.
      ::poll(nullptr, 0, static_cast<int>(deaf_for.count()));
      return true;
    };
    for (const auto& [at, size] : resizes) {
      if (!deaf_done && deaf_at <= at && !deaf_spell()) return false;
      if (!keep_going_until(start + at)) return false;
      resize(size);
    }
    if (!deaf_done && !deaf_spell()) return false;
    if (!keep_going_until(start + length)) return false;
    say("burst " + name + ": " + traffic_text());
    return true;
  }

  std::string traffic_text() const {
    return std::to_string(client_->datagrams_received()) + " datagrams taken in, " +
           std::to_string(client_->datagrams_dropped_in()) + " dropped on receipt, " +
           std::to_string(client_->datagrams_dropped_out()) + " dropped before sending; server state " +
           std::to_string(client_->server_num());
  }

  // The output ends at the reading size, with the history replaced by
  // plain lines; the output program draws the known picture, and the
  // client's screen must come to show it exactly. By then the server must
  // still run, and have sent nothing the client found wrong.
  bool check_point(const std::string& tag) {
    if (size_ != reading_size_) resize(reading_size_);
    type("stop " + tag);
    if (!wait_for_row("ready " + tag)) return false;
    say(tag + ": the output has ended; " + traffic_text());
    if (!picture(tag)) return false;
    if (client_->wire_check().fault_count() != 0) {
      return fail("the client found faults in what the server sent:\n" + client_->wire_check().faults_text());
    }
    return true;
  }

  // Figures read through the silence; the last one, or none on a failure.
  std::optional<ServerFigures> silence(const std::string& name) {
    const milliseconds part = std::chrono::duration_cast<milliseconds>(schedule_.silence) / kReadingsPerSilence;
    std::string settling;
    std::optional<ServerFigures> figures;
    const auto start = Clock::now();
    for (int i = 1; i <= kReadingsPerSilence; ++i) {
      if (!keep_going_until(start + part * i)) return std::nullopt;
      figures = read_server_figures(server_.process.pid);
      if (!figures) {
        fail("the server's figures cannot be read");
        return std::nullopt;
      }
      settling += (i == 1 ? "" : ", ") + std::to_string(figures->resident_kib);
    }
    say(name + ": " + figures->text() + " after the silence (VmRSS through it: " + settling + " KiB)");
    return figures;
  }

  bool flat(const ServerFigures& now, const ServerFigures& baseline, const std::string& name) {
    const std::string growth = compare_with_baseline(now, baseline);
    return growth.empty() || fail(name + ": the server's figures grew:\n" + growth);
  }

  bool picture(const std::string& tag) {
    type("final " + tag);
    std::optional<std::uint64_t> compared;
    std::string differences = "no state of the final picture came";
    const bool same = pump(
        [&] {
          if (compared == client_->server_num()) return false;
          compared = client_->server_num();
          if (e2e::row_text(client_->screen(), 0).rfind(pattern_heading(size_.cols, size_.rows, tag), 0) != 0) {
            return false;
          }
          differences = compare_with_pattern(client_->screen(), size_.cols, size_.rows, tag);
          return differences.empty();
        },
        schedule_.step_limit);
    if (!same) return fail(tag + ": the client's screen does not show the picture:\n" + differences);
    say(tag + ": the client's screen shows the picture at " + size_text(size_) + " exactly");
    return true;
  }

  bool end_session() {
    client_->begin_shutdown();
    const auto status = client_->answer_until_exit([&] { return server_.exited(); }, 10s);
    if (status != 0) return fail("the server did not end with status 0 after the client's shutdown");
    say("passed; " + traffic_text() + "; no fault in what the server sent");
    return true;
  }

  Options options_;
  Schedule schedule_;
  std::mt19937_64 random_;
  Clock::time_point start_;
  Clock::time_point deadline_;
  Size reading_size_;
  Size size_;
  e2e::RunningServer server_;
  std::optional<e2e::SessionClient> client_;
  std::optional<int> status_;
};

}  // namespace
}  // namespace quenlar::stress

int main(int argc, char** argv) {
  const auto options = quenlar::stress::parse_options(argc, argv);
  if (!options) {
    std::fputs(quenlar::stress::kUsage.data(), stderr);
    return 2;
  }
  quenlar::stress::StressRun run(*options, quenlar::stress::schedule_for(std::chrono::seconds(options->seconds)));
  return run.run() ? 0 : 1;
}
