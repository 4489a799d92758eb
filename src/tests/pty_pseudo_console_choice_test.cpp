// The choice of the pseudo-console functions: conpty.dll's when it has all
// three, else kernel32's, and no pseudo console at all when kernel32 lacks
// one of them, whatever conpty.dll holds.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "src/pty/pseudo_console_choice.hpp"

namespace quenlar {
namespace {

void kernel32_create() {}
void kernel32_resize() {}
void kernel32_close() {}
void dll_create() {}
void dll_resize() {}
void dll_close() {}

const PseudoConsoleEntries kKernel32{kernel32_create, kernel32_resize, kernel32_close};
const PseudoConsoleEntries kDll{dll_create, dll_resize, dll_close};

TEST(PseudoConsoleChoice, PrefersACompleteConptyDllAndNeedsKernel32s) {
  struct Case {
    const char* what;
    PseudoConsoleEntries kernel32;
    std::optional<PseudoConsoleEntries> dll;
    std::optional<PseudoConsoleEntries> expected;  // none: the system has no pseudo console
  };
  const Case cases[] = {
      {"kernel32 alone", kKernel32, std::nullopt, kKernel32},
      {"a complete conpty.dll wins", kKernel32, kDll, kDll},
      {"a conpty.dll without its resize", kKernel32, PseudoConsoleEntries{dll_create, nullptr, dll_close},
       kKernel32},
      {"a conpty.dll with none of them", kKernel32, PseudoConsoleEntries{}, kKernel32},
      {"kernel32 without its close", {kernel32_create, kernel32_resize, nullptr}, std::nullopt,
       std::nullopt},
      {"kernel32 without its create, a complete conpty.dll",
       {nullptr, kernel32_resize, kernel32_close}, kDll, std::nullopt},
      {"kernel32 with none of them, a complete conpty.dll", {}, kDll, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto chosen = choose_pseudo_console(c.kernel32, c.dll);
    if (c.expected) {
      ASSERT_TRUE(chosen.has_value()) << c.what;
      EXPECT_EQ(*chosen, *c.expected) << c.what;
    } else {
      ASSERT_FALSE(chosen.has_value()) << c.what;
      EXPECT_EQ(chosen.error().chain_text(),
                "this system does not support conpty.  Windows 10 October 2018 or newer is required")
          << c.what;
    }
  }
}

}  // namespace
}  // namespace quenlar
