// Writes and reads on Windows handles: a missing handle counts as written
// (but not for the announcement's write), a pipe whose reader has gone is an
// error, one whose writer has gone ends its stream; and the system's error
// texts carry no line break.

#include <gtest/gtest.h>

#include <array>

#include "src/common/handle_io.hpp"
#include "src/common/windows_api.hpp"
#include "src/common/windows_error.hpp"
#include "src/tests/test_pipe.hpp"

namespace quenlar {
namespace {

TEST(WindowsHandleIo, MissingHandlesAndBrokenPipes) {
  for (const NativeHandle missing : {NativeHandle{nullptr}, INVALID_HANDLE_VALUE}) {
    EXPECT_TRUE(write_all(missing, "gone").has_value());
    EXPECT_FALSE(write_all_interruptibly(missing, "gone").has_value());
  }

  auto pipe = testing::TestPipe::make();
  ASSERT_TRUE(pipe.read && pipe.write);
  ASSERT_TRUE(write_all(pipe.write.get(), "line\n").has_value());
  const auto written = write_all_interruptibly(pipe.write.get(), "more");
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, WaitedWrite::Written);
  EXPECT_EQ(pipe.take_all(), "line\nmore");  // then the end, as the writer has gone
  std::array<char, 16> buffer{};
  EXPECT_EQ(read_some(pipe.read.get(), buffer).value_or(99), 0u);

  auto readerless = testing::TestPipe::make();
  readerless.read.reset();
  const auto failed = write_all(readerless.write.get(), "lost");
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().message().ends_with(")")) << failed.error().message();
}

TEST(WindowsHandleIo, ErrorTextsEndWithTheirCode) {
  for (const unsigned long code : std::initializer_list<unsigned long>{ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND, 0xFFFFFFFEul}) {
    const std::string text = windows_error(code).message();
    EXPECT_TRUE(text.ends_with(" (os error " + std::to_string(code) + ")")) << text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_GT(text.size(), std::string(" (os error )").size() + std::to_string(code).size()) << text;
  }
}

}  // namespace
}  // namespace quenlar
