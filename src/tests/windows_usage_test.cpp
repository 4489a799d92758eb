#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "src/main/usage.hpp"

namespace quenlar {
namespace {

// No command but the session's own, so the usage text is its 31 lines.
TEST(Usage, IsTheSessionsLinesAlone) {
  const std::string_view text = usage_text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 31);
  for (const std::string_view absent : {"quenlar list", "quenlar attach", "quenlar kill", "QUENLAR_RUNTIME_DIR"}) {
    EXPECT_EQ(text.find(absent), std::string_view::npos) << absent;
  }
  EXPECT_NE(text.find("\n  --foreground    don't detach\n\nenv: VIVO_SERVER_NETWORK_TMOUT"), std::string_view::npos);
}

}  // namespace
}  // namespace quenlar
