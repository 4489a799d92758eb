// The signal source on Windows: the console's Ctrl-C, from a console control
// handler that sets an event. Windows has no SIGTERM or SIGUSR1, so those
// notices never come.
#include "src/common/windows_api.hpp"
#include "src/server/signal_watcher.hpp"

namespace quenlar {
namespace {

// The event the handler sets at each Ctrl-C. The handler is called with no
// context of its own, so the event is the process's: made with the first
// watcher and never closed, as the handler stays installed for the life of
// the process. Each watcher waits on a duplicate of it.
HANDLE ctrl_c_event() {
  static const HANDLE event = ::CreateEventW(nullptr, /*bManualReset=*/TRUE, FALSE, nullptr);
  return event;
}

// Called by the system on a thread of its own. Ctrl-C and Ctrl-Break are
// reported handled, so neither ends the process by itself; closing the
// console, logging off and shutting down keep their default action.
BOOL WINAPI on_console_control(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      ::SetEvent(ctrl_c_event());
      return TRUE;
    case CTRL_BREAK_EVENT:
      return TRUE;
    default:
      return FALSE;
  }
}

bool install_handler() {
  static const bool installed = ::SetConsoleCtrlHandler(on_console_control, TRUE) != 0;
  return installed;
}

}  // namespace

SignalWatcher SignalWatcher::open() {
  const HANDLE event = ctrl_c_event();
  if (event == nullptr || !install_handler()) return SignalWatcher(UniqueHandle());
  HANDLE own = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), event, ::GetCurrentProcess(), &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    return SignalWatcher(UniqueHandle());
  }
  // A Ctrl-C from before this watcher is not its own.
  ::ResetEvent(own);
  return SignalWatcher(UniqueHandle(own));
}

SignalNotices SignalWatcher::take() {
  SignalNotices notices;
  if (!handle_ || ::WaitForSingleObject(handle_.get(), 0) != WAIT_OBJECT_0) return notices;
  // Lowered first, so a Ctrl-C that comes meanwhile sets it again.
  ::ResetEvent(handle_.get());
  if (!ctrl_c_fired_) {
    ctrl_c_fired_ = true;
    notices.ctrl_c = true;
  }
  return notices;
}

}  // namespace quenlar
