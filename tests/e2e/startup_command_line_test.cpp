/*
 * Runs the real binary with argument lists that end before any serving begins: help, version and
 * bad options. Each case is checked by its exit status, standard output and standard error.
 */
#include <gtest/gtest.h>

#include "src/common/version.hpp"
#include "src/main/usage.hpp"
#include "tests/e2e/startup_process.hpp"

namespace quenlar::e2e {
namespace {

TEST(StartupCommandLine, EarlyEndings) {
  const std::string usage(usage_text());
  const std::string version_line = std::string(kNameAndVersion) + "\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  // Order decides: help before a bad port prints usage with status 0, while a bad port read first
  // ends with status 1. Version output wins even after an unknown option.
  const Case cases[] = {
      {{"-h"}, 0, "", usage},
      {{"new", "--help"}, 0, "", usage},
      {{"-h", "-p", "x"}, 0, "", usage},
      {{"-p", "x", "-h"}, 1, "", "quenlar: bad port: invalid digit found in string\n" + usage},
      {{"-c"}, 1, "", "quenlar: -c needs a color count\n" + usage},
      {{"--version"}, 0, version_line, ""},
      {{"new", "-x", "--version", "-p"}, 0, version_line, ""},
  };
  for (const auto& c : cases) {
    const auto run = run_quenlar(c.args);
    // Labels a failure with the first one or two arguments, such as "new --help".
    const std::string shown = c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(run.status, c.status) << shown;
    EXPECT_EQ(run.out, c.out) << shown;
    EXPECT_EQ(run.err, c.err) << shown;
  }
}

}  // namespace
}  // namespace quenlar::e2e
