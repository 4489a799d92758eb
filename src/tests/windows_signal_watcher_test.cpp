// The console's Ctrl-C through the watcher: the first is the notice, a
// second gives nothing, Ctrl-Break is handled without a notice, and neither
// ends the process. Ctrl-C is sent by the system to a console of the test's;
// Ctrl-Break, which wine's consoles cannot send, goes through the system's
// own routine that runs the handlers (CtrlRoutine, which a console starts in
// the process for each event), run here on a thread as a console would.

#include <gtest/gtest.h>

#include <atomic>

#include "src/common/unique_handle.hpp"
#include "src/common/windows_api.hpp"
#include "src/server/event_wait.hpp"
#include "src/server/signal_watcher.hpp"

namespace quenlar {
namespace {

// Sees each event before the watcher's handler and passes it on.
std::atomic<int> breaks_seen = 0;
BOOL WINAPI note_break(DWORD event) {
  if (event == CTRL_BREAK_EVENT) ++breaks_seen;
  return FALSE;
}

bool ready_within(const SignalWatcher& watcher, std::uint64_t ms) {
  const NativeHandle handle = watcher.wait_handle();
  return wait_for_ready(std::span(&handle, 1), ms)[0];
}

TEST(WindowsSignalWatcher, FirstCtrlCIsTheNoticeAndNothingEndsTheProcess) {
  // A console of the test's own, so the system can send it the events.
  ::FreeConsole();
  ASSERT_TRUE(::AllocConsole());
  SignalWatcher watcher = SignalWatcher::open();
  ASSERT_TRUE(is_open_handle(watcher.wait_handle()));
  EXPECT_FALSE(ready_within(watcher, 0));
  EXPECT_FALSE(watcher.take().any());

  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  ASSERT_TRUE(ready_within(watcher, 10'000));
  const SignalNotices first = watcher.take();
  EXPECT_TRUE(first.ctrl_c);
  EXPECT_FALSE(first.terminate);
  EXPECT_FALSE(first.idle_end);
  EXPECT_FALSE(ready_within(watcher, 0));

  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  ASSERT_TRUE(ready_within(watcher, 10'000));
  EXPECT_FALSE(watcher.take().any()) << "a second Ctrl-C changes nothing";

  // The routine ends the process when no handler takes the event.
  const auto run_handlers = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
  ASSERT_NE(run_handlers, nullptr);
  ASSERT_TRUE(::SetConsoleCtrlHandler(note_break, TRUE));
  const UniqueHandle breaking(::CreateThread(nullptr, 0, run_handlers,
                                             reinterpret_cast<void*>(CTRL_BREAK_EVENT), 0, nullptr));
  ASSERT_TRUE(breaking);
  ASSERT_EQ(::WaitForSingleObject(breaking.get(), 10'000), WAIT_OBJECT_0);
  EXPECT_EQ(breaks_seen.load(), 1);
  EXPECT_FALSE(ready_within(watcher, 0));
  EXPECT_FALSE(watcher.take().any());
  ::SetConsoleCtrlHandler(note_break, FALSE);
  ::FreeConsole();
}

}  // namespace
}  // namespace quenlar
