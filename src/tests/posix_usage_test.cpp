#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "src/main/usage.hpp"

namespace quenlar {
namespace {

// The session's 31 lines, the forms of list, attach and kill after the
// synopsis, and the settings of the debug log and the control sockets.
TEST(Usage, NamesTheControlCommandsAndTheirSettings) {
  const std::string_view text = usage_text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 39);
  for (const std::string_view form : {"\n       quenlar list ", "\n       quenlar attach ",
                                      "\n       quenlar kill ", "\n     QUENLAR_RUNTIME_DIR="}) {
    EXPECT_NE(text.find(form), std::string_view::npos) << form;
  }
}

}  // namespace
}  // namespace quenlar
