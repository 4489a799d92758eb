// Where quenlar.exe takes the pseudo console's functions from: conpty.dll
// beside the program when there is one, else kernel32. The stand-in
// conpty.dll of the tests passes the calls on to kernel32 and creates the
// file named by QUENLAR_TEST_CONPTY_MARK when it makes a pseudo console.
// wine has no conpty.dll of its own, so the program runs from a folder of
// the test, with or without the stand-in beside it.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/temp_dir.hpp"
#include "tests/e2e_windows/console_session.hpp"

namespace quenlar::e2e {
namespace {

TEST(PseudoConsoleChoice, ConptyDllBesideTheProgramElseKernel32) {
  for (const bool beside : {false, true}) {
    const std::string what = beside ? "conpty.dll beside the program" : "kernel32";
    const TempDir folder("quenlar-conpty");
    ASSERT_TRUE(folder.made());
    const std::filesystem::path program = folder.path() / "quenlar.exe";
    std::filesystem::copy_file(windows_binary(), program);
    if (beside) std::filesystem::copy_file(test_conpty(), folder.path() / "conpty.dll");
    const std::filesystem::path mark = folder.path() / "made-a-pseudo-console";

    ConsoleSession s(start_wine_announced(foreground_arguments(console_command()),
                                          {{"QUENLAR_TEST_CONPTY_MARK", windows_path(mark)}},
                                          program.string()));
    ASSERT_TRUE(s.ready()) << what << s.shown();
    EXPECT_TRUE(s.answers("echo served", "served")) << what << s.screen();
    EXPECT_EQ(std::filesystem::exists(mark), beside) << what;
  }
}

}  // namespace
}  // namespace quenlar::e2e
