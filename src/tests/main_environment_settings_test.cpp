/*
 * Checks parsing of environment settings: colour values in #RRGGBB or rgb:R/G/B form, scrollback
 * row counts with on/off words, assembly of the scrollback settings with their 5000-row maximum,
 * and the local address taken from SSH_CONNECTION. Lookups go through `reader`, which wraps a map
 * as an EnvReader, so the process environment is not touched. Warnings are collected into a
 * WarningList and compared in full, order included.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "src/main/environment_settings.hpp"

namespace quenlar {
namespace {

using Env = std::map<std::string, std::string, std::less<>>;

// The returned lambda captures env by reference, so the map must outlive every call; each use here
// passes it straight into the call. The std::less<> comparator lets find take the string_view
// without building a string.
EnvReader reader(const Env& env) {
  return [&env](std::string_view name) -> std::optional<std::string> {
    const auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
  };
}

// UTF-8 no-break space, which the cases expect to be trimmed like ASCII whitespace.
const std::string kNbsp = "\xC2\xA0";

TEST(ColorSetting, Values) {
  struct Case {
    std::string value;
    std::optional<std::uint32_t> expected;
  };
  // One-digit components repeat (rgb:f/8/0 gives FF8800), while three- and four-digit components
  // keep their top two digits (ffff/8000/0000 and fff/800/000 both give FF8000). A "+" takes a
  // digit position, so "+f" is 0F. "rgb:" must be lower case, and five digits are rejected.
  const Case cases[] = {
      {"#ff8000", 0xFF8000},
      {"FF8000", 0xFF8000},
      {"  #102030\t", 0x102030},
      {kNbsp + "#102030" + kNbsp, 0x102030},
      {"+12345", 0x012345},
      {"#+12345", 0x012345},
      {"rgb:ff/80/00", 0xFF8000},
      {"rgb:f/8/0", 0xFF8800},
      {"rgb:ffff/8000/0000", 0xFF8000},
      {"rgb:+f/8/0", 0x0F8800},  // "+" counts as one of the characters
      {"rgb:fff/800/000", 0xFF8000},
      {"RGB:ff/80/00", std::nullopt},
      {"#ff80", std::nullopt},
      {"#ff80000", std::nullopt},
      {"rgb:ff/80", std::nullopt},
      {"rgb:ff/80/00/00", std::nullopt},
      {"rgb:fffff/0/0", std::nullopt},
      {"rgb:/0/0", std::nullopt},
      {"rgb:+/0/0", std::nullopt},
      {"rgb:-/0/0", std::nullopt},
      {"rgb:g/0/0", std::nullopt},
      {"ff 800", std::nullopt},
      {"-12345", std::nullopt},
      {"#", std::nullopt},
      {"", std::nullopt},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", std::nullopt},
  };
  for (const auto& c : cases) {
    // Brackets make leading and trailing whitespace visible in the failure.
    EXPECT_EQ(parse_color_value(c.value), c.expected) << "[" << c.value << "]";
  }
}

TEST(ColorSetting, UnsetAndUnusableValues) {
  // An unset variable gives nullopt with no warning, while a set but unusable value, even an empty
  // one, gives nullopt plus a warning quoting the raw value with its spaces.
  Env env{{"QUENLAR_FG", " #ff80 "}, {"QUENLAR_BG", ""}};
  WarningList warnings;
  EXPECT_EQ(parse_color_setting(warnings, "QUENLAR_CURSOR", reader(env)), std::nullopt);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(parse_color_setting(warnings, "QUENLAR_FG", reader(env)), std::nullopt);
  EXPECT_EQ(parse_color_setting(warnings, "QUENLAR_BG", reader(env)), std::nullopt);
  EXPECT_EQ(warnings, (WarningList{"QUENLAR_FG= #ff80  is not #RRGGBB or rgb:R/G/B; ignored",
                                   "QUENLAR_BG= is not #RRGGBB or rgb:R/G/B; ignored"}));
}

TEST(ColorSetting, QueryColorsAndTheCursorDefault) {
  struct Case {
    Env env;
    QueryColors expected;
  };
  // The defaults are E5E5E5 for foreground and 000000 for background, and the cursor follows the
  // foreground: QUENLAR_FG=#102030 makes the cursor 102030, and a bad FG falls back to E5E5E5 for
  // both.
  const Case cases[] = {
      {{}, {0xE5E5E5, 0x000000, 0xE5E5E5}},
      {{{"QUENLAR_FG", "#102030"}}, {0x102030, 0x000000, 0x102030}},
      {{{"QUENLAR_FG", "bad"}}, {0xE5E5E5, 0x000000, 0xE5E5E5}},
      {{{"QUENLAR_BG", "#ffffff"}, {"QUENLAR_CURSOR", "rgb:f/0/0"}},
       {0xE5E5E5, 0xFFFFFF, 0xFF0000}},
  };
  for (const auto& c : cases) {
    WarningList warnings;
    EXPECT_EQ(read_query_colors(warnings, reader(c.env)), c.expected);
  }
}

TEST(RowsSetting, Values) {
  struct Case {
    std::optional<std::string> value;
    bool usable;
    std::uint64_t rows;
  };
  // Unset, blank and the on/yes/true words in any case give the default 1000, while off/no/false
  // give 0. The largest uint64 is accepted, and one more overflows and is rejected.
  const Case cases[] = {
      {std::nullopt, true, 1000},
      {"", true, 1000},
      {"  ", true, 1000},
      {" On ", true, 1000},
      {"YES", true, 1000},
      {"true", true, 1000},
      {"OFF", true, 0},
      {"no", true, 0},
      {"False", true, 0},
      {"+250", true, 250},
      {kNbsp + "250" + kNbsp, true, 250},
      {"0", true, 0},
      {"18446744073709551615", true, 18446744073709551615u},
      {"18446744073709551616", false, 0},
      {"-5", false, 0},
      {"1e3", false, 0},
      {"12 rows", false, 0},
      {"+", false, 0},
      {"onn", false, 0},
  };
  for (const auto& c : cases) {
    WarningList warnings;
    const auto got = parse_rows_setting(warnings, "QUENLAR_SCROLLBACK", c.value, 1000);
    const std::string shown = c.value.value_or("(unset)");
    EXPECT_EQ(got.usable, c.usable) << shown;
    if (c.usable) {
      EXPECT_EQ(got.rows, c.rows) << shown;
      EXPECT_TRUE(warnings.empty()) << shown;
    } else {
      // Every unusable case has a value, so *c.value is defined here.
      EXPECT_EQ(warnings, WarningList{"QUENLAR_SCROLLBACK=" + *c.value +
                                      " is not a number of rows or on/off; ignored"});
    }
  }
}

TEST(ScrollbackSettingsFromEnvironment, Assembly) {
  struct Case {
    Env env;
    ScrollbackSettings expected;
    WarningList warnings;
  };
  // The warning shows the parsed number, so "+07000" is reported as 7000 too.
  const std::string over = "QUENLAR_SCROLLBACK=7000 is over the 5000 row maximum; keeping 5000";
  // The fields are rows, replay rows and a flag. Scrollback 0 or off forces replay to 0 and the
  // flag to false. Replay 0 zeroes both counts but keeps the flag true. Replay is not capped by
  // the maximum (99999 is kept).
  const Case cases[] = {
      {{}, {1000, 300, true}, {}},
      {{{"QUENLAR_SCROLLBACK", "off"}, {"QUENLAR_SCROLLBACK_REPLAY", "50"}}, {0, 0, false}, {}},
      {{{"QUENLAR_SCROLLBACK", "0"}, {"QUENLAR_SCROLLBACK_REPLAY", "x"}},
       {0, 0, false},
       {"QUENLAR_SCROLLBACK_REPLAY=x is not a number of rows or on/off; ignored"}},
      {{{"QUENLAR_SCROLLBACK_REPLAY", "0"}}, {0, 0, true}, {}},
      {{{"QUENLAR_SCROLLBACK", "2000"}, {"QUENLAR_SCROLLBACK_REPLAY", "99999"}},
       {2000, 99999, true},
       {}},
      {{{"QUENLAR_SCROLLBACK", "7000"}}, {5000, 300, true}, {over}},
      {{{"QUENLAR_SCROLLBACK", "+07000"}}, {5000, 300, true}, {over}},
      {{{"QUENLAR_SCROLLBACK", "7000"}, {"QUENLAR_SCROLLBACK_REPLAY", "0"}}, {0, 0, true}, {over}},
      {{{"QUENLAR_SCROLLBACK", "a"}, {"QUENLAR_SCROLLBACK_REPLAY", "b"}},
       {1000, 300, true},
       {"QUENLAR_SCROLLBACK=a is not a number of rows or on/off; ignored",
        "QUENLAR_SCROLLBACK_REPLAY=b is not a number of rows or on/off; ignored"}},
      // The over-maximum warning comes after both parse warnings.
      {{{"QUENLAR_SCROLLBACK", "7000"}, {"QUENLAR_SCROLLBACK_REPLAY", "-1"}},
       {5000, 300, true},
       {"QUENLAR_SCROLLBACK_REPLAY=-1 is not a number of rows or on/off; ignored", over}},
  };
  for (const auto& c : cases) {
    WarningList warnings;
    EXPECT_EQ(read_scrollback_settings(warnings, reader(c.env)), c.expected);
    EXPECT_EQ(warnings, c.warnings);
  }
}

// The third of exactly four whitespace-separated fields is taken, and it must be a numeric IPv4 or
// IPv6 literal. Brackets, a zone suffix, a host name or a short IPv4 form all give nullopt, as do
// too few or too many fields.
TEST(SshConnection, LocalAddress) {
  struct Case {
    std::optional<std::string> value;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"10.0.0.5 51234 10.0.0.1 22", "10.0.0.1"},
      {"  10.0.0.5\t51234  10.0.0.1 22\n", "10.0.0.1"},
      {"10.0.0.5" + kNbsp + "51234 10.0.0.1 22", "10.0.0.1"},
      {"fe80::2 51234 2001:db8::1 22", "2001:db8::1"},
      {"::1 1 ::ffff:1.2.3.4 22", "::ffff:1.2.3.4"},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"10.0.0.5 51234 10.0.0.1", std::nullopt},
      {"10.0.0.5 51234 10.0.0.1 22 x", std::nullopt},
      {"10.0.0.5 51234 [::1] 22", std::nullopt},
      {"10.0.0.5 51234 fe80::1%eth0 22", std::nullopt},
      {"10.0.0.5 51234 localhost 22", std::nullopt},
      {"10.0.0.5 51234 10.0.0 22", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bind_address_from_ssh(c.value), c.expected) << c.value.value_or("(unset)");
  }
  EXPECT_EQ(ssh_fallback_warning("0.0.0.0"),
            "quenlar: -s: SSH_CONNECTION is unset or unparseable; binding 0.0.0.0 instead\n");
}

}  // namespace
}  // namespace quenlar
