/*
 * Checks command-line parsing into a ParseOutcome, which holds Options, HelpRequest,
 * VersionRequest or CommandLineError, using tables of word lists against expected outcomes. `with`
 * builds the expected Options from defaults with one change, and `error` builds the expected
 * error. The usage text is checked for key lines. PrintTo, defined in namespace quenlar so
 * googletest finds it through argument-dependent lookup on the variant's alternatives, prints
 * outcomes readably when a case fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "src/main/options.hpp"
#include "src/main/usage.hpp"

namespace quenlar {
namespace {

// Starts from default Options, so each case names only the fields it expects to differ.
Options with(const std::function<void(Options&)>& change) {
  Options options;
  change(options);
  return options;
}

// The cause defaults to none, for errors not caused by a failed integer parse.
CommandLineError error(std::string message, std::optional<std::string> cause = std::nullopt) {
  return {std::move(message), std::move(cause)};
}

// Texts of the integer-parse causes, compared verbatim against the error's cause.
constexpr const char* kEmpty = "cannot parse integer from empty string";
constexpr const char* kInvalid = "invalid digit found in string";
constexpr const char* kTooLarge = "number too large to fit in target type";

// Brackets each word so empty words and spaces are visible in failure output.
std::string list(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += "[" + word + "]";
  return text;
}

// A second "new" is ignored, as is any unknown word, kept in order. A value-taking option takes
// the next word even if it looks like an option ("-b -h" binds "-h"). "-v -v -vv" counts four.
// "-@" drops its argument. Words after "--" become the command, and a bare "--" sets none.
TEST(CommandLine, WordsToOutcome) {
  struct Case {
    std::vector<std::string> words;
    ParseOutcome expected;
  };
  // For ports, "N" sets low and high, a leading "+" is allowed, and low above high is "backwards".
  // Over 65535 is too large, and an empty half names its side (":5" is the low port). For -l, the
  // split is at the first "=" and the name must not be empty, so "A=B=C" gives A with value "B=C".
  const Case cases[] = {
      {{}, Options{}},
      {{"new"}, Options{}},
      {{"new", "new"}, with([](Options& o) { o.ignored_args = {"new"}; })},
      {{"-p", "new"}, error("bad port", kInvalid)},
      // Ports.
      {{"-p", "60010"}, with([](Options& o) { o.port_low = o.port_high = 60010; })},
      {{"--port", "+60010:60020"}, with([](Options& o) { o.port_low = 60010, o.port_high = 60020; })},
      {{"-p", "0"}, with([](Options& o) { o.port_low = o.port_high = 0; })},
      {{"-p", "65535"}, with([](Options& o) { o.port_low = o.port_high = 65535; })},
      {{"-p", "60020:60010"}, error("port range is backwards")},
      {{"-p", "70000"}, error("bad port", kTooLarge)},
      {{"-p", ":5"}, error("bad low port", kEmpty)},
      {{"-p", "5:"}, error("bad high port", kEmpty)},
      {{"-p", "1:2:3"}, error("bad high port", kInvalid)},
      {{"-p", "x:y"}, error("bad low port", kInvalid)},
      {{"-p", ""}, error("bad port", kEmpty)},
      {{"-p", "+"}, error("bad port", kInvalid)},
      {{"-p", "-1"}, error("bad port", kInvalid)},
      {{"-p"}, error("-p needs PORT or PORT:PORT")},
      // Bind address and -s.
      {{"-s", "-b", "10.0.0.1"}, with([](Options& o) { o.bind = "10.0.0.1"; })},
      {{"-b", "10.0.0.1", "-s"},
       with([](Options& o) { o.bind = "10.0.0.1", o.bind_from_ssh = true; })},
      {{"-i", "[::1]"}, with([](Options& o) { o.bind = "[::1]"; })},
      {{"--bind", ""}, with([](Options& o) { o.bind = ""; })},
      {{"-b", "-h"}, with([](Options& o) { o.bind = "-h"; })},
      {{"--bind"}, error("-b/-i needs an address")},
      // Environment pairs.
      {{"-l", "A=B=C", "-l", "X="},
       with([](Options& o) { o.env = {{"A", "B=C"}, {"X", ""}}; })},
      {{"-l", "=B"}, error("-l needs NAME=VALUE")},
      {{"-l", "AB"}, error("-l needs NAME=VALUE")},
      {{"-l", ""}, error("-l needs NAME=VALUE")},
      {{"-l"}, error("-l needs NAME=VALUE")},
      // Colour count.
      {{"-c", "256"}, with([](Options& o) { o.colors = 256; })},
      {{"-c", "+256"}, with([](Options& o) { o.colors = 256; })},
      {{"-c", "4294967295"}, with([](Options& o) { o.colors = 4294967295u; })},
      {{"-c", "4294967296"}, error("bad color count", kTooLarge)},
      {{"-c", "-1"}, error("bad color count", kInvalid)},
      {{"-c", ""}, error("bad color count", kEmpty)},
      {{"-c"}, error("-c needs a color count")},
      // Flags, -@ and the command.
      {{"-v", "-v", "-vv"}, with([](Options& o) { o.verbose = 4; })},
      {{"--foreground"}, with([](Options& o) { o.foreground = true; })},
      {{"-@", "-h"}, Options{}},
      {{"-@", ""}, Options{}},
      {{"-@"}, error("-@ needs an argument")},
      {{"--", "cmd", "/c", "dir"}, with([](Options& o) { o.command = {{"cmd", "/c", "dir"}}; })},
      {{"--", "-h", "--"}, with([](Options& o) { o.command = {{"-h", "--"}}; })},
      {{"-s", "--"}, with([](Options& o) { o.bind_from_ssh = true; })},
      // Unrecognised words are kept as they are.
      {{"-x", "--port=60010", "-", "", "---", "-\xC3\xA9", "-\xFF"},
       with([](Options& o) {
         // Single dash, triple dash, "--name=value" and non-ASCII words are all kept unchanged.
         o.ignored_args = {"-x", "--port=60010", "-", "", "---", "-\xC3\xA9", "-\xFF"};
       })},
      // Endings: the first one wins.
      {{"-h"}, HelpRequest{}},
      {{"--help", "-p", "x"}, HelpRequest{}},
      {{"-h", "-p", "x"}, HelpRequest{}},
      {{"-p", "x", "-h"}, error("bad port", kInvalid)},
      {{"--version", "-p"}, VersionRequest{}},
      {{"-x", "--version"}, VersionRequest{}},
      {{"--help=1"}, with([](Options& o) { o.ignored_args = {"--help=1"}; })},
  };
  // The first of help, version or an error ends parsing: "-p x -h" fails on the port before -h is
  // reached. "--help=1" is not help.
  for (const auto& c : cases) {
    EXPECT_EQ(parse_arguments(c.words), c.expected) << list(c.words);
  }
}

TEST(CommandLine, ShortOptionClusters) {
  struct Case {
    std::vector<std::string> words;
    ParseOutcome expected;
  };
  // Cluster letters are read left to right. A value-taking letter takes the rest of the word or
  // else the next word ("-ps" makes "s" a port, and "-xp" at the end fails). Unknown letters are
  // kept one by one as "-x". A "=" or a non-ASCII byte keeps the whole word ignored. In the table,
  // "-vh" gives help but "-hv" keeps "-h" as ignored and counts the v.
  const Case cases[] = {
      {{"-sv"}, with([](Options& o) { o.bind_from_ssh = true, o.verbose = 1; })},
      {{"-sp60010"}, with([](Options& o) { o.bind_from_ssh = true, o.port_low = o.port_high = 60010; })},
      {{"-p60010:60020"}, with([](Options& o) { o.port_low = 60010, o.port_high = 60020; })},
      {{"-ps"}, error("bad port", kInvalid)},
      {{"-sp", "60010"}, with([](Options& o) { o.bind_from_ssh = true, o.port_low = o.port_high = 60010; })},
      {{"-sx"}, with([](Options& o) { o.bind_from_ssh = true, o.ignored_args = {"-x"}; })},
      {{"-s=1"}, with([](Options& o) { o.ignored_args = {"-s=1"}; })},
      {{"-s\xC3\xA9"}, with([](Options& o) { o.ignored_args = {"-s\xC3\xA9"}; })},
      {{"-vh"}, HelpRequest{}},
      {{"-hv"}, with([](Options& o) { o.ignored_args = {"-h"}, o.verbose = 1; })},
      {{"-xyv"}, with([](Options& o) { o.ignored_args = {"-x", "-y"}, o.verbose = 1; })},
      {{"-5s"}, with([](Options& o) { o.ignored_args = {"-5"}, o.bind_from_ssh = true; })},
      // The value of a value-taking letter is never examined.
      {{"-b::1"}, with([](Options& o) { o.bind = "::1"; })},
      {{"-lA=b-c"}, with([](Options& o) { o.env = {{"A", "b-c"}}; })},
      {{"-c256"}, with([](Options& o) { o.colors = 256; })},
      {{"-i1.2.3.4", "-s"}, with([](Options& o) { o.bind = "1.2.3.4", o.bind_from_ssh = true; })},
      {{"-@x", "-v"}, with([](Options& o) { o.verbose = 1; })},
      {{"-s@"}, error("-@ needs an argument")},
      {{"-xp"}, error("-p needs PORT or PORT:PORT")},
      // A cluster's value goes back to the front of the queue, before later words.
      {{"-vp", "1", "2"}, with([](Options& o) { o.verbose = 1, o.port_low = o.port_high = 1, o.ignored_args = {"2"}; })},
      {{"-vp1", "2"}, with([](Options& o) { o.verbose = 1, o.port_low = o.port_high = 1, o.ignored_args = {"2"}; })},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_arguments(c.words), c.expected) << list(c.words);
  }
}

TEST(CommandLine, ProcessArgumentsDropTheProgramPath) {
  // Passes argc and argv in the form main receives them, and expects only the port from "-p 5".
  const char* argv[] = {"new", "-p", "5"};
  EXPECT_EQ(parse_process_arguments(3, argv),
            ParseOutcome(with([](Options& o) { o.port_low = o.port_high = 5; })));
}

TEST(Usage, HasTheSessionsFormsAndTheDefaults) {
  // The usage must end with ".\n" and contain the lines checked below verbatim, including the
  // default port range.
  const std::string_view text = usage_text();
  ASSERT_TRUE(text.ends_with(".\n"));
  EXPECT_TRUE(text.starts_with("usage: quenlar [new] [-p PORT[:PORT]]"));
  EXPECT_NE(text.find("\nPrints `VIVO CONNECT <port> <key>` and serves one vivo session over UDP.\n"),
            std::string_view::npos);
  EXPECT_NE(text.find("(default 60001:60999)\n"), std::string_view::npos);
  EXPECT_NE(text.find("\n  -@ ARG          ignored, with its argument (vivo-server"),
            std::string_view::npos);
}

}  // namespace

// Readable failures: the outcome's fields.
void PrintTo(const ParseOutcome& outcome, std::ostream* out) {
  // Names the alternative. An error prints its message and cause, with "-" when there is no cause,
  // and Options print every compared field.
  if (std::holds_alternative<HelpRequest>(outcome)) {
    *out << "help";
  } else if (std::holds_alternative<VersionRequest>(outcome)) {
    *out << "version";
  } else if (const auto* e = std::get_if<CommandLineError>(&outcome)) {
    *out << "error " << e->message << " / " << e->cause.value_or("-");
  } else {
    const auto& o = std::get<Options>(outcome);
    *out << "bind=" << o.bind << " env=";
    for (const auto& [name, value] : o.env) *out << name << "=" << value << ",";
    *out << " ignored=" << list(o.ignored_args)
         << " command=" << (o.command ? list(*o.command) : "none") << " verbose=" << o.verbose
         << " colors=" << o.colors << " ports=" << o.port_low << ":" << o.port_high
         << " ssh=" << o.bind_from_ssh << " fg=" << o.foreground;
  }
}

}  // namespace quenlar
