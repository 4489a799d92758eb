#pragma once
// Seeded random shell sessions for the screen-diff round trips: the bytes a
// shell writes between the states S0, S1, S2 and S3, the host Screens in those
// states, and the streams a client is sent to follow them.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "vt/src/screen/diff/history_store.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar::xtermtest {

// splitmix64: the same sequence for a seed on every platform.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform in [lo, hi].
  std::int32_t between(std::int32_t lo, std::int32_t hi);
  bool chance(std::int32_t percent) { return between(0, 99) < percent; }

 private:
  std::uint64_t state_;
};

// How the patches reach the client: the plain row diff, scrolls as line feeds
// without a history store, or scrolls through a store holding the host's
// history.
enum class ScrollForm : std::uint8_t { NoScroll = 0, LineFeeds = 1, Store = 2 };

inline constexpr std::size_t kStateCount = 4;

struct Session {
  std::uint64_t seed = 0;
  std::int32_t cols = 0;
  std::int32_t rows = 0;
  ScrollForm form = ScrollForm::NoScroll;
  // The shell's bytes that lead from the previous state (the power-on screen
  // for S0) to each state.
  std::vector<std::string> steps;
  // The host Screen in each state.
  std::vector<Screen> states;
};

// Characters whose width both emulators agree on: ASCII, accented Latin,
// CJK ideographs and Hangul syllables (wide), and combining accents that
// follow a base. Emoji and other width-table-dependent text stay out.
struct TextPools {
  static constexpr std::uint32_t kNarrow[] = {0xE9, 0xFC, 0xF1, 0xC5, 0x3B1, 0x416};
  static constexpr std::uint32_t kWide[] = {0x4E00, 0x4E2D, 0x6587, 0x5B57, 0xAC00, 0xD55C};
  static constexpr std::uint32_t kMarks[] = {0x301, 0x308, 0x323};
};

// The bytes of one random session step of up to `tokens` tokens.
std::string random_step(Rng& rng, std::int32_t cols, std::int32_t rows, std::int32_t tokens);

// A session of kStateCount states; each step is fed to the host in random
// chunks.
Session make_session(std::uint64_t seed);

// Output that once left a client showing something other than the host.
struct FixedCase {
  const char* name;
  std::int32_t cols = 0;
  std::int32_t rows = 0;
  std::vector<std::string> steps;  // up to kStateCount; the states after the last repeat it
  bool independent = true;         // the independent emulator gives its characters our widths
};
const std::vector<FixedCase>& fixed_cases();

// The session of a fixed case, each step fed whole to a host with the
// switches a server turns on.
Session fixed_session(const FixedCase& c, ScrollForm form);

// Splits bytes at random places (a chunk may end inside a sequence or a
// UTF-8 character).
std::vector<std::string> split_randomly(std::string_view bytes, Rng& rng);

// The host's own history seen through the store interface the diff reads.
class ScreenHistory : public HistoryStore {
 public:
  explicit ScreenHistory(const Screen& s) : screen_(s) {}
  std::uint64_t line_count() const override { return screen_.content.history_lines; }
  std::int32_t row_width() const override { return screen_.cols(); }
  const Screen& tables() const override { return screen_; }
  HistoryWindow window(std::uint64_t from, std::uint64_t to) const override;

 private:
  const Screen& screen_;
};

// The patch from old to new as the session's form sends it.
std::string patch(const Session& s, const Screen& old, const Screen& now);

// The client stream for a chain of states: a full redraw of the first, then
// the patches from each to the next.
std::string chain_stream(const Session& s, std::initializer_list<std::size_t> chain);

// A chain of states the client follows, named for failure messages, and the
// state it ends on.
struct StateChain {
  const char* name;
  std::initializer_list<std::size_t> states;
  std::size_t newest;
};

// The chains the round trips replay: consecutive states, and a client that
// skips one.
inline const StateChain kChains[] = {{"S0 S1 S2", {0, 1, 2}, 2}, {"S1 S3", {1, 3}, 3}};

// Whether autowrap is on in every state of the chain.
bool autowrap_throughout(const Session& s, std::initializer_list<std::size_t> chain);

}  // namespace quenlar::xtermtest
