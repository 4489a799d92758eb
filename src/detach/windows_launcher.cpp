// The launcher on Windows: CreateProcessW of a detached process in a process
// group of its own, leaving the caller's job where the job allows it, with
// the null device as standard input and two new pipes as standard output and
// error, passed as the only handles it inherits.
#include <map>
#include <vector>

#include "src/common/command_line_quoting.hpp"
#include "src/common/standard_handles.hpp"
#include "src/common/windows_api.hpp"
#include "src/common/windows_error.hpp"
#include "src/common/windows_text.hpp"
#include "src/detach/launcher.hpp"

namespace quenlar {
namespace {

struct Pipe {
  UniqueHandle read;   // stays here, never inherited
  UniqueHandle write;  // for the child
};

// The child's end inheritable, so it can go in the handle list; the
// caller's not.
Result<Pipe> make_pipe() {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!::CreatePipe(&read, &write, nullptr, 0)) return fail(last_windows_error());
  Pipe pipe{UniqueHandle(read), UniqueHandle(write)};
  if (!::SetHandleInformation(write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    return fail(last_windows_error());
  }
  return pipe;
}

Result<UniqueHandle> open_null_input() {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle null(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!null) return fail(last_windows_error());
  return null;
}

// "NAME=VALUE" entries, each ended by a null, the block by one more.
std::wstring environment_block(const std::vector<std::string>& environment) {
  std::wstring block;
  for (const std::string& entry : environment) {
    block += to_wide(entry);
    block += L'\0';
  }
  block += L'\0';
  return block;
}

// The list of handles a child inherits, and nothing else.
class HandleList {
 public:
  explicit HandleList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
  ~HandleList() {
    if (ready_) ::DeleteProcThreadAttributeList(list());
  }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;

  Result<LPPROC_THREAD_ATTRIBUTE_LIST> attributes() {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) {
      return fail(last_windows_error());
    }
    ready_ = true;
    if (!::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return fail(last_windows_error());
    }
    return list();
  }

 private:
  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  bool ready_ = false;
};

// Without a console of its own, in a process group of its own (so a Ctrl-C
// or Ctrl-Break of the caller's console never reaches it), and, when asked,
// out of the caller's job.
DWORD creation_flags(bool breakaway) {
  DWORD flags = CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT |
                CREATE_UNICODE_ENVIRONMENT;
  if (breakaway) flags |= CREATE_BREAKAWAY_FROM_JOB;
  return flags;
}

class WindowsLauncher final : public ProcessLauncher {
 public:
  std::expected<StartedProcess, StartFailure> start(const DetachedCommand& command,
                                                    bool breakaway) override {
    const auto failure = [](Error error) { return std::unexpected(StartFailure{false, std::move(error)}); };
    auto out = make_pipe();
    if (!out) return failure(out.error());
    auto err = make_pipe();
    if (!err) return failure(err.error());
    auto null = open_null_input();
    if (!null) return failure(null.error());

    HandleList inherited({null->get(), out->write.get(), err->write.get()});
    auto attributes = inherited.attributes();
    if (!attributes) return failure(attributes.error());
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null->get();
    startup.StartupInfo.hStdOutput = out->write.get();
    startup.StartupInfo.hStdError = err->write.get();
    startup.lpAttributeList = *attributes;

    const std::wstring program = to_wide(command.program);
    const std::string first = command.arguments.empty() ? command.program : command.arguments.front();
    const std::span<const std::string> rest =
        command.arguments.empty() ? std::span<const std::string>()
                                  : std::span(command.arguments).subspan(1);
    std::wstring line = to_wide(command_line(first, rest));
    std::wstring environment = environment_block(command.environment);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, /*bInheritHandles=*/TRUE,
                          creation_flags(breakaway), environment.data(), nullptr,
                          &startup.StartupInfo, &started)) {
      const DWORD code = ::GetLastError();
      return std::unexpected(StartFailure{breakaway && code == ERROR_ACCESS_DENIED, windows_error(code)});
    }
    ::CloseHandle(started.hThread);
    const auto pid = static_cast<ProcessId>(started.dwProcessId);
    processes_[pid] = UniqueHandle(started.hProcess);
    // The child's ends and input are closed here as `out`, `err` and `null`
    // go, so the pipes end when the child's copies do.
    return StartedProcess{pid, std::move(out->read), std::move(err->read)};
  }

  std::optional<bool> in_job(ProcessId pid) override {
    const HANDLE process = handle_of(pid);
    BOOL held = FALSE;
    if (process == nullptr || !::IsProcessInJob(process, nullptr, &held)) return std::nullopt;
    return held != FALSE;
  }

  void terminate(ProcessId pid) override {
    const HANDLE process = handle_of(pid);
    if (process == nullptr) return;
    ::TerminateProcess(process, 1);
    ::WaitForSingleObject(process, INFINITE);
  }

  Result<int> wait_exit_code(ProcessId pid) override {
    const HANDLE process = handle_of(pid);
    if (process == nullptr) return fail(windows_error(ERROR_INVALID_HANDLE));
    if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) return fail(last_windows_error());
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) return fail(last_windows_error());
    return static_cast<int>(code);
  }

 private:
  // The handle kept from the start: a process id alone could name another
  // process once this one has ended.
  HANDLE handle_of(ProcessId pid) const {
    const auto found = processes_.find(pid);
    return found == processes_.end() ? nullptr : found->second.get();
  }

  std::map<ProcessId, UniqueHandle> processes_;
};

// The caller's own standard handles are never passed on: only the handle
// list is, and a process started elsewhere in the caller with inheritance on
// would otherwise take them along.
void keep_standard_handles_home() {
  for (const NativeHandle handle : {standard_input(), standard_output(), standard_error()}) {
    if (is_open_handle(handle)) ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
  }
}

}  // namespace

std::unique_ptr<ProcessLauncher> make_process_launcher() {
  keep_standard_handles_home();
  return std::make_unique<WindowsLauncher>();
}

}  // namespace quenlar
