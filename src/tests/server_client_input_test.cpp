// The client's input decoded into what the loop applies: keystrokes in
// order, window sizes clamped, themes masked to 24 bits with a palette only
// when it has 16 entries, and when the shell hears of a new background.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/server/client_input.hpp"
#include "src/tests/client_input_wire.hpp"

namespace quenlar {
namespace {

using testing::keys;
using testing::resize;
using testing::theme;

// The empty keystroke and the zero-width resize are dropped from actions, and start_size is the
// last resize that has both dimensions.
TEST(ClientInput, DecodedInOrder) {
  const ClientInput input = decode_client_input(keys("ls") + resize(100, 30) + keys("") +
                                                resize(0, 40) + keys("\r") + resize(120, 40));
  const std::vector<ClientAction> expected = {ShellKeys{"ls"}, WindowSize{100, 30},
                                              ShellKeys{"\r"}, WindowSize{120, 40}};
  EXPECT_EQ(input.actions, expected);
  EXPECT_TRUE(input.has_sized_resize);
  EXPECT_EQ(input.start_size, (WindowSize{120, 40}));  // the last sized one
}

TEST(ClientInput, NothingFromEmptyOrBrokenDiffsOrUnsizedResizes) {
  // The cases are an empty diff, a stray byte, a keystroke record cut to 5 bytes, and two resizes
  // that are each zero in one dimension.
  const std::string cases[] = {"", "\xff", keys("ab").substr(0, 5), resize(0, 30) + resize(80, 0)};
  for (const std::string& diff : cases) {
    const ClientInput input = decode_client_input(diff);
    EXPECT_TRUE(input.actions.empty());
    EXPECT_FALSE(input.has_sized_resize);
    EXPECT_FALSE(input.start_size.has_value());
  }
}

// Columns clamp to 1024 and rows to 512, each on its own; 1x1 passes unchanged.
TEST(ClientInput, WindowSizesAreClamped) {
  struct Case {
    std::uint64_t width;
    std::uint64_t height;
    WindowSize size;
  };
  const Case cases[] = {
      {1024, 512, {1024, 512}},
      {1025, 513, {1024, 512}},
      {65535, 65535, {1024, 512}},
      {1, 1, {1, 1}},
  };
  for (const Case& c : cases) {
    const ClientInput input = decode_client_input(resize(c.width, c.height));
    EXPECT_EQ(input.start_size, c.size) << c.width << "x" << c.height;
    ASSERT_EQ(input.actions.size(), 1u);
    EXPECT_EQ(std::get<WindowSize>(input.actions[0]), c.size);
  }
}

// Every colour keeps only its low 24 bits, so 0xAB123456 becomes 0x123456. A palette is kept only
// with exactly 16 entries, and the check expects entry i to hold i.
TEST(ClientInput, ThemesKeepTwentyFourBitsAndOnlyFullPalettes) {
  for (const std::size_t entries : {15u, 16u, 17u}) {
    const ClientInput input = decode_client_input(theme(0xAB123456, 0x01FFFFFF, 0x10, entries));
    ASSERT_EQ(input.actions.size(), 1u);
    const auto& colors = std::get<ThemeColors>(input.actions[0]);
    EXPECT_EQ(colors.fg, 0x123456u);
    EXPECT_EQ(colors.bg, 0xFFFFFFu);
    EXPECT_EQ(colors.cursor, 0x10u);
    EXPECT_EQ(colors.palette.has_value(), entries == 16) << entries;
    if (colors.palette) {
      for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ((*colors.palette)[i], i);
    }
  }
}

// Due only when the background differs from the current one and the shell asked for updates.
TEST(ClientInput, ColourSchemeReportOnlyForANewBackgroundWhenAsked) {
  EXPECT_TRUE(color_scheme_report_due(0x000000, 0xFFFFFF, true));
  EXPECT_FALSE(color_scheme_report_due(0xFFFFFF, 0xFFFFFF, true));
  EXPECT_FALSE(color_scheme_report_due(0x000000, 0xFFFFFF, false));
}

// The fixed prefix, each context and the error are joined by ": ", and the message ends in "\r\n".
TEST(ClientInput, StartFailureMessageCarriesTheWholeChain) {
  EXPECT_EQ(start_failure_message(Error("No such file or directory").context("spawn shell")),
            "quenlar: cannot start the command: spawn shell: No such file or directory\r\n");
}

}  // namespace
}  // namespace quenlar
