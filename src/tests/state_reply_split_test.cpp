// The emulator's replies of one feed, taken apart one at a time: each query
// of every kind the emulator answers, asked together, gives back exactly the
// replies that the queries give one by one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/bytes.hpp"
#include "src/state/reply_split.hpp"
#include "src/state/terminal.hpp"

namespace quenlar {
namespace {

std::vector<std::string> split(std::string_view replies) {
  std::vector<std::string> parts;
  for_each_reply(replies, [&](std::string_view reply) { parts.emplace_back(reply); });
  return parts;
}

TEST(ReplySplit, EveryAnswerOfAFeedOnItsOwn) {
  const std::vector<std::string> queries = {
      "\x1b[c",             // device attributes
      "\x1b[>c",            // secondary
      "\x1b[=c",            // tertiary: a string answer
      "\x1b[>q",            // version: a string answer
      "\x1b[5n",            // status
      "\x1b[6n",            // cursor position
      "\x1b[?6n",           // extended cursor position
      "\x1b[?996n",         // colour scheme
      "\x1b[?u",            // kitty keyboard flags
      "\x1b[18t",           // text area size
      "\x1b[?2026$p",       // private mode
      "\x1b[4$p",           // ANSI mode
      "\x1b[?4m",           // modifyOtherKeys
      "\x1bP$qm\x1b\\",     // setting query
      "\x1bP+q544e\x1b\\",  // capability query
      "\x1b]4;1;?;2;?\a",   // two palette answers from one request
      "\x1b]10;?\x1b\\",    // foreground colour
      "\x1b]11;?\a",        // background colour
      "\x1b]7501;?\a",      // status list
  };
  std::string all;
  std::vector<std::string> one_by_one;
  for (const std::string& query : queries) {
    all += query;
    Terminal alone = Terminal::create(80, 24, QueryColors{});
    const std::string reply = alone.feed(query);
    ASSERT_FALSE(reply.empty()) << testing::escape_bytes(query);
    for (const std::string& part : split(reply)) one_by_one.push_back(part);
  }
  // The palette request answers twice; everything else once.
  ASSERT_EQ(one_by_one.size(), queries.size() + 1);
  Terminal together = Terminal::create(80, 24, QueryColors{});
  EXPECT_EQ(split(together.feed(all)), one_by_one);
}

TEST(ReplySplit, NothingAndOne) {
  EXPECT_TRUE(split("").empty());
  EXPECT_EQ(split("\x1bP>|quenlar\x1b\\"), (std::vector<std::string>{"\x1bP>|quenlar\x1b\\"}));
  EXPECT_EQ(split("\x1b[0n\x1bP1$r0m\x1b\\\x1b[0n"),
            (std::vector<std::string>{"\x1b[0n", "\x1bP1$r0m\x1b\\", "\x1b[0n"}));
}

}  // namespace
}  // namespace quenlar
