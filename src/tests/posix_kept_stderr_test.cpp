// The kept standard error of -v never stalls the session: a pipe nobody
// drains makes writes fail at once, while the descriptor it came from (the
// launching command's, shared with others) stays as it was.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "src/detach/posix_kept_stderr.hpp"

namespace quenlar {
namespace {

TEST(KeptStderr, APipeNobodyDrainsFailsWritesInsteadOfBlocking) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const UniqueFd read_end(ends[0]);
  const UniqueFd write_end(ends[1]);
  const UniqueFd writer = nonblocking_writer(UniqueFd(::dup(write_end.get())));
  ASSERT_TRUE(writer);

  const std::string filler(4096, 'x');
  ssize_t written = 0;
  for (int i = 0; i < 1024 && written >= 0; ++i) {
    written = ::write(writer.get(), filler.data(), filler.size());
  }
  EXPECT_EQ(written, -1);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(::fcntl(write_end.get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(writer.get(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST(KeptStderr, AFileIsKeptAsItIs) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int fd = ::dup(::fileno(file));
  std::fclose(file);
  const UniqueFd writer = nonblocking_writer(UniqueFd(fd));
  EXPECT_EQ(writer.get(), fd);
  EXPECT_EQ(::fcntl(writer.get(), F_GETFL) & O_NONBLOCK, 0);
}

}  // namespace
}  // namespace quenlar
