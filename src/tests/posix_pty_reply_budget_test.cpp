// The reply budget against a shell that does not read: replies in flight are
// capped and dropped whole, keystrokes are never dropped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "src/tests/pty_test_support.hpp"

namespace quenlar {
namespace {

namespace fs = std::filesystem;
using namespace pty_testing;

constexpr std::size_t kLine = 64;
// Keystrokes that fill the terminal's buffers and keep the writer waiting
// while the replies below are queued behind them.
constexpr std::size_t kFillLines = (4 << 20) / kLine;

// Lines of 63 times `mark` and a line feed, cut to `bytes`.
std::string lines_of(char mark, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += std::string(kLine - 1, mark) + "\n";
  text.resize(bytes, mark);
  return text;
}

struct Reply {
  char mark;
  std::size_t bytes;
  bool queued;
};

struct Case {
  const char* name;
  std::vector<Reply> replies;
  int reply_lines;  // lines of replies the shell receives
};

// The shell reads nothing until `go` exists, then counts the lines it gets
// by their first character until "END".
std::vector<std::string> counting_sink(const fs::path& go) {
  const std::string script =
      "stty raw -echo; echo ready; while [ ! -e " + go.string() +
      " ]; do sleep 0.01; done; exec awk '/^END/ { print \"k=\" k+0 \" r=\" r+0 \" x=\" x+0; exit }"
      " /^k/ { k++ } /^r/ { r++ } /^[XY]/ { x++ }'";
  return {"sh", "-c", script};
}

TEST(PtyReplyBudget, CapsRepliesInFlightAndNeverDropsKeystrokes) {
  const Case cases[] = {
      {"a full budget passes, one byte more does not", {{'r', 65536, true}, {'X', 1, false}}, 1024},
      {"a reply over the budget is dropped whole, never cut",
       {{'Y', 65537, false}, {'r', 65536, true}},
       1024},
      {"the second of two 40,000-byte replies waits for the first to be written",
       {{'r', 40000, true}, {'X', 40000, false}},
       625},
  };
  const fs::path dir = fs::temp_directory_path() / ("quenlar-budget-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path go = dir / "go";
  for (const Case& c : cases) {
    fs::remove(go);
    auto spawned = Pty::spawn(80, 24, counting_sink(go), {});
    ASSERT_TRUE(spawned.has_value()) << spawned.error().chain_text();
    Pty& pty = **spawned;
    ASSERT_NE(read_until_text(pty, "ready").bytes.find("ready"), std::string::npos) << c.name;

    pty.write_input(lines_of('k', kFillLines * kLine));
    for (const Reply& reply : c.replies) {
      EXPECT_EQ(pty.write_reply(lines_of(reply.mark, reply.bytes)), reply.queued)
          << c.name << ": " << reply.bytes;
    }
    pty.write_input(lines_of('k', kLine));  // keystrokes while the budget is spent
    EXPECT_FALSE(pty.write_reply(""));      // nothing to queue
    pty.write_input("");
    std::ofstream(go).put('\n');
    pty.write_input("END\n");

    const std::string expected =
        "k=" + std::to_string(kFillLines + 1) + " r=" + std::to_string(c.reply_lines) + " x=0";
    const Collected got = read_until_text(pty, expected, 60s);
    EXPECT_NE(got.bytes.find(expected), std::string::npos) << c.name << ": " << got.bytes;
  }
  fs::remove_all(dir);
}

TEST(PtyReplyBudget, TheBudgetComesBackOnceRepliesAreWritten) {
  auto spawned =
      Pty::spawn(80, 24, words({"sh", "-c", "stty raw -echo; echo ready; exec cat"}), {});
  ASSERT_TRUE(spawned.has_value()) << spawned.error().chain_text();
  Pty& pty = **spawned;
  ASSERT_NE(read_until_text(pty, "ready").bytes.find("ready"), std::string::npos);
  // Each full-budget reply is queued only after the one before has been
  // written and echoed back whole.
  for (const char mark : {'a', 'b', 'c'}) {
    const std::string reply = lines_of(mark, kPtyReplyBudget);
    bool queued = false;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!(queued = pty.write_reply(reply)) && std::chrono::steady_clock::now() < deadline) {
      read_until(
          pty, [](const std::string& bytes) { return !bytes.empty(); }, 100ms);
    }
    ASSERT_TRUE(queued) << mark;
    const Collected got = read_until(pty, [&](const std::string& bytes) {
      return std::count(bytes.begin(), bytes.end(), mark) >=
             static_cast<std::ptrdiff_t>(kPtyReplyBudget - kPtyReplyBudget / kLine);
    });
    EXPECT_FALSE(got.ended) << mark;
  }
  EXPECT_FALSE(pty.write_reply(std::string(kPtyReplyBudget + 1, 'z')));
}

}  // namespace
}  // namespace quenlar
