// The manual page keeps step with the program: every option and variable of
// the usage text that --help prints has an item in the page, every option
// the page lists is one the program takes and every command one it runs,
// the page gives the build's version, and the page renders without a
// warning.

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "src/common/version.hpp"
#include "src/control/commands.hpp"
#include "src/main/options.hpp"
#include "src/pty/shell_environment.hpp"
#include "tests/e2e/startup_process.hpp"
#include "tests/e2e/temp_dir.hpp"
#include "tests/install/manual_page.hpp"

namespace quenlar::e2e {
namespace {

std::string manual_page() { return read_file(QUENLAR_MANUAL_PAGE); }

// The tags of a section's items as one text.
std::string section_tag_text(std::string_view section) {
  std::string text;
  for (const auto& tag : section_tags(manual_page(), section)) text += tag + "\n";
  return text;
}

std::string help_text() {
  const auto help = run_quenlar({"--help"});
  EXPECT_EQ(help.status, 0);
  return help.err;
}

TEST(ManualPage, HasAnItemForEveryOptionAndVariableOfTheUsage) {
  const std::string usage = help_text();
  const auto usage_options = option_words(usage);
  ASSERT_FALSE(usage_options.empty()) << usage;
  // The commands' own options are items of COMMANDS.
  const auto page_options =
      option_words(section_tag_text("OPTIONS") + section_tag_text("COMMANDS"));
  for (const auto& option : usage_options) {
    EXPECT_TRUE(page_options.contains(option))
        << "--help lists " << option << ", and the page's OPTIONS and COMMANDS have no item for it";
  }

  auto variables = variable_names(usage);
  ASSERT_FALSE(variables.empty()) << usage;
  // And those the server gives the shell.
  for (const auto& [name, value] : shell_environment({}, {})) variables.insert(name);
  const auto page_variables = upper_case_names(section_tag_text("ENVIRONMENT"));
  for (const auto& variable : variables) {
    EXPECT_TRUE(page_variables.contains(variable))
        << variable << " is read or set by the program, and the page's ENVIRONMENT has no item "
        << "for it";
  }
}

TEST(ManualPage, ListsOnlyOptionsTheProgramTakes) {
  const auto page_options = option_words(section_tag_text("OPTIONS"));
  ASSERT_FALSE(page_options.empty());
  for (const auto& option : page_options) {
    // The parser keeps a word it does not know for the "ignoring unknown
    // argument" warning; a known one alone is taken, or is an error for
    // its missing value.
    const ParseOutcome outcome = parse_arguments({option});
    const auto* options = std::get_if<Options>(&outcome);
    EXPECT_FALSE(options != nullptr && std::ranges::count(options->ignored_args, option) != 0)
        << "the page's OPTIONS lists " << option << ", which the program does not take";
  }
}

TEST(ManualPage, ListsOnlyCommandsTheProgramRuns) {
  const auto commands = section_tags(manual_page(), "COMMANDS");
  ASSERT_FALSE(commands.empty());
  for (const auto& item : commands) {
    const std::string name = item.substr(0, item.find(' '));
    EXPECT_TRUE(subcommand_of(name).has_value())
        << "the page's COMMANDS lists " << name << ", which the program does not run";
    EXPECT_NE(help_text().find("quenlar " + name + " "), std::string::npos)
        << "--help does not show " << name;
  }
}

TEST(ManualPage, GivesTheVersionOfTheBuild) {
  const std::string page = manual_page();
  const auto heading = page.find("\n.TH ");
  ASSERT_NE(heading, std::string::npos);
  const std::string line = page.substr(heading + 1, page.find('\n', heading + 1) - heading - 1);
  EXPECT_NE(line.find("\"" + std::string(kNameAndVersion) + "\""), std::string::npos) << line;
}

// A renderer's lint run on the page, which must say nothing.
struct Linter {
  const char* program;
  std::vector<std::string> arguments;
};

void PrintTo(const Linter& linter, std::ostream* out) { *out << linter.program; }

class ManualPageLint : public testing::TestWithParam<Linter> {};

TEST_P(ManualPageLint, ReportsNothing) {
  const auto path = find_on_path(GetParam().program);
  if (!path) {
    GTEST_SKIP() << GetParam().program << " is not installed; scripts/install-deps installs it";
  }
  std::vector<std::string> command = {*path};
  command.insert(command.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  command.emplace_back(QUENLAR_MANUAL_PAGE);
  const auto run = run_program(command);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out + run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Renderers, ManualPageLint,
                         testing::Values(Linter{"mandoc", {"-Tlint", "-W", "warning"}},
                                         Linter{"groff", {"-man", "-ww", "-z"}}),
                         [](const auto& test) { return std::string(test.param.program); });

}  // namespace
}  // namespace quenlar::e2e
