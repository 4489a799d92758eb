// The shell's environment: the session's own entries set and removed, then
// the extra pairs, and the "NAME=VALUE" lists it is read from and written to.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/common/environment_names.hpp"
#include "src/common/version.hpp"
#include "src/pty/shell_environment.hpp"

namespace quenlar {
namespace {

// The entries the session always sets, in the order shell_environment appends them when the base
// holds none of their names.
const EnvPairs kSessionEntries = {{"TERM", "xterm-256color"},
                                  {"NCURSES_NO_UTF8_ACS", "1"},
                                  {"COLORTERM", "truecolor"},
                                  {"TERM_PROGRAM", "quenlar"},
                                  {"TERM_PROGRAM_VERSION", std::string(kVersion)}};

// Builds an expected list in output order: the base entries, then the session entries, then the
// extra pairs.
EnvPairs with_session_entries(EnvPairs front, const EnvPairs& back = {}) {
  front.insert(front.end(), kSessionEntries.begin(), kSessionEntries.end());
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// The base keeps its order, and every copy of STY and SSH_TTY is dropped. A session name already
// in the base is overwritten at its first position and its later copies go. In the third case,
// COLORTERM stays first and "TERM=dup" disappears. Extra pairs come last, later ones winning, and
// may bring back removed names or replace a session value.
TEST(PtyShellEnvironment, BuildsTheSessionEnvironment) {
  struct Case {
    const char* name;
    EnvPairs base;
    EnvPairs extra;
    EnvPairs expected;
  };
  const Case cases[] = {
      {"plain base keeps its order, session entries follow",
       {{"HOME", "/h"}, {"PATH", "/bin"}},
       {},
       with_session_entries({{"HOME", "/h"}, {"PATH", "/bin"}})},
      {"STY and SSH_TTY are removed, every copy",
       {{"STY", "1.x"}, {"SSH_TTY", "/dev/pts/3"}, {"A", "1"}, {"STY", "dup"}},
       {},
       with_session_entries({{"A", "1"}})},
      {"existing TERM and COLORTERM are replaced in place",
       {{"COLORTERM", "24bit"}, {"TERM", "dumb"}, {"TERM", "dup"}},
       {},
       {{"COLORTERM", "truecolor"},
        {"TERM", "xterm-256color"},
        {"NCURSES_NO_UTF8_ACS", "1"},
        {"TERM_PROGRAM", "quenlar"},
        {"TERM_PROGRAM_VERSION", std::string(kVersion)}}},
      {"a TERM pair wins, leaving one TERM",
       {},
       {{"TERM", "xterm"}},
       {{"TERM", "xterm"},
        {"NCURSES_NO_UTF8_ACS", "1"},
        {"COLORTERM", "truecolor"},
        {"TERM_PROGRAM", "quenlar"},
        {"TERM_PROGRAM_VERSION", std::string(kVersion)}}},
      {"pairs may set the removed names again, later pairs win",
       {{"STY", "old"}},
       {{"STY", "new"}, {"X", "1"}, {"X", "2"}},
       with_session_entries({}, {{"STY", "new"}, {"X", "2"}})},
      // Exactly on POSIX; on Windows without regard to case, the first
      // entry keeping its place and its name.
      {"names compare as the system compares them",
       {{"term", "lower"}},
       {{"Term", "mixed"}},
       kEnvironmentNamesIgnoreCase
           ? EnvPairs{{"term", "mixed"},
                      {"NCURSES_NO_UTF8_ACS", "1"},
                      {"COLORTERM", "truecolor"},
                      {"TERM_PROGRAM", "quenlar"},
                      {"TERM_PROGRAM_VERSION", std::string(kVersion)}}
           : with_session_entries({{"term", "lower"}}, {{"Term", "mixed"}})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell_environment(c.base, c.extra), c.expected) << c.name;
  }
}

// The array ends at nullptr. An entry without '=' is skipped. An entry splits at its first '=', so
// "B=x=y" gives value "x=y", and "EMPTY=" keeps an empty value. format_environ rebuilds the same
// strings in order.
TEST(PtyShellEnvironment, ParsesAndFormatsEnviron) {
  const char* entries[] = {"A=1", "EMPTY=", "NOEQUALS", "B=x=y", nullptr};
  const EnvPairs env = parse_environ(entries);
  EXPECT_EQ(env, (EnvPairs{{"A", "1"}, {"EMPTY", ""}, {"B", "x=y"}}));
  EXPECT_EQ(format_environ(env), (std::vector<std::string>{"A=1", "EMPTY=", "B=x=y"}));
}

}  // namespace
}  // namespace quenlar
