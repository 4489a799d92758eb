// The session's signals through the watcher's descriptor: the first SIGINT
// is the Ctrl-C notice and later ones give nothing, SIGTERM and SIGUSR1 are
// reported, SIGHUP is ignored, and none of them ends the process.

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include "src/server/signal_watcher.hpp"

namespace quenlar {
namespace {

bool readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 1;
}

// Signals sent to this thread only: the watcher's thread reads them.
void send_self(int number) { ASSERT_EQ(::pthread_kill(::pthread_self(), number), 0); }

TEST(SignalWatcher, ReportsEachSignalByItsMeaning) {
  SignalWatcher watcher = SignalWatcher::open();
  ASSERT_GE(watcher.wait_handle(), 0);
  EXPECT_FALSE(readable(watcher.wait_handle()));
  EXPECT_FALSE(watcher.take().any());

  send_self(SIGINT);
  ASSERT_TRUE(readable(watcher.wait_handle()));
  SignalNotices notices = watcher.take();
  EXPECT_TRUE(notices.ctrl_c);
  EXPECT_FALSE(notices.terminate);
  EXPECT_FALSE(readable(watcher.wait_handle()));

  send_self(SIGINT);  // a second Ctrl-C changes nothing
  EXPECT_FALSE(watcher.take().any());

  send_self(SIGTERM);
  send_self(SIGUSR1);
  notices = watcher.take();
  EXPECT_FALSE(notices.ctrl_c);
  EXPECT_TRUE(notices.terminate);
  EXPECT_TRUE(notices.idle_end);

  send_self(SIGHUP);  // ignored: the process lives on and nothing is reported
  EXPECT_FALSE(watcher.take().any());
}

}  // namespace
}  // namespace quenlar
