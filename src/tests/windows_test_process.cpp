/*
 * Starts a child with input from the null device and output and error on pipes, then reads those
 * pipes against a deadline. Each blocking read runs on a std::async thread; at the deadline the
 * child is ended and pending reads are cancelled so those threads return. Bytes that
 * read_stdout_line reads past a line end wait in out_kept_, and read_to_end puts them before the
 * rest of standard output.
 */
#include "src/tests/windows_test_process.hpp"

#include <array>
#include <thread>

#include "src/common/command_line_quoting.hpp"
#include "src/common/handle_io.hpp"
#include "src/common/windows_api.hpp"
#include "src/common/windows_text.hpp"
#include "src/detach/own_executable.hpp"

namespace quenlar::testing {
namespace {

// Reads the handle to its end on a thread of its own; the future is ready
// once it ended.
std::future<std::string> read_all_async(NativeHandle handle) {
  // Reading stops at a zero-length read or a failed one; either way the text so far is the result.
  return std::async(std::launch::async, [handle] {
    std::string text;
    std::array<char, 4096> buffer{};
    for (;;) {
      const auto got = read_some(handle, buffer);
      if (!got || *got == 0) return text;
      text.append(buffer.data(), *got);
    }
  });
}

}  // namespace

std::string program_beside_tests(const std::string& name) {
  const std::string own = own_executable_path().value_or("");
  // Keeps everything up to and including the last slash or backslash: C:\b\t.exe with quenlar.exe
  // gives C:\b\quenlar.exe; with no own path, npos plus one wraps to 0 and the bare name comes
  // back.
  return own.substr(0, own.find_last_of("\\/") + 1) + name;
}

std::optional<TestProcess> TestProcess::start(const std::string& program,
                                              const std::vector<std::string>& arguments,
                                              bool suspended) {
  // Both pipes are created inheritable; their read ends are then marked non-inheritable, since
  // only the child's ends go to it.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  HANDLE err_read = nullptr;
  HANDLE err_write = nullptr;
  if (!::CreatePipe(&out_read, &out_write, &inheritable, 0)) return std::nullopt;
  UniqueHandle out_r(out_read), out_w(out_write);
  if (!::CreatePipe(&err_read, &err_write, &inheritable, 0)) return std::nullopt;
  UniqueHandle err_r(err_read), err_w(err_write);
  ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  UniqueHandle null(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!null) return std::nullopt;

  // The handle list limits what the child inherits to these three, although CreateProcessW is told
  // to inherit handles.
  std::vector<HANDLE> inherited = {null.get(), out_write, err_write};
  // The first call only reports the list's size in bytes; the second builds the list in storage of
  // that size.
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return std::nullopt;
  ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                              inherited.size() * sizeof(HANDLE), nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null.get();
  startup.StartupInfo.hStdOutput = out_write;
  startup.StartupInfo.hStdError = err_write;
  startup.lpAttributeList = list;

  // CreateProcessW may write into the command line, so it gets a writable buffer.
  std::wstring line = to_wide(command_line(program, arguments));
  PROCESS_INFORMATION started{};
  const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | (suspended ? CREATE_SUSPENDED : 0);
  const BOOL created = ::CreateProcessW(to_wide(program).c_str(), line.data(), nullptr, nullptr,
                                        TRUE, flags, nullptr, nullptr, &startup.StartupInfo, &started);
  ::DeleteProcThreadAttributeList(list);
  // On failure the UniqueHandles close the pipes and the null device.
  if (!created) return std::nullopt;
  TestProcess child;
  child.process_.reset(started.hProcess);
  child.thread_.reset(started.hThread);
  child.id_ = started.dwProcessId;
  child.out_ = std::move(out_r);
  child.err_ = std::move(err_r);
  return child;
}

// A moved-from TestProcess holds no process, so it does nothing here.
TestProcess::~TestProcess() {
  if (!process_) return;
  ::TerminateProcess(process_.get(), 1);
  ::WaitForSingleObject(process_.get(), INFINITE);
}

std::string TestProcess::read_stdout_line(std::chrono::milliseconds limit) {
  // One read at a time on a thread, so the deadline holds while it waits.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (out_kept_.find('\n') == std::string::npos) {
    auto piece = std::async(std::launch::async, [handle = out_.get()] {
      std::array<char, 4096> buffer{};
      const auto got = read_some(handle, buffer);
      return got ? std::string(buffer.data(), *got) : std::string();
    });
    // Past the deadline the child is ended and the read cancelled so the thread returns;
    // piece.wait lets that thread finish before its future goes.
    if (piece.wait_until(deadline) != std::future_status::ready) {
      ::TerminateProcess(process_.get(), 1);
      ::CancelIoEx(out_.get(), nullptr);
      piece.wait();
      break;
    }
    const std::string got = piece.get();
    // An empty piece is the pipe's end or a failed read.
    if (got.empty()) break;
    out_kept_ += got;
  }
  const std::size_t end = out_kept_.find('\n');
  // The line keeps its line feed; with none, all kept text is given. For kept text a\nb, a\n is
  // returned and b stays.
  const std::string line = out_kept_.substr(0, end == std::string::npos ? end : end + 1);
  out_kept_.erase(0, line.size());
  return line;
}

TestProcess::Output TestProcess::read_to_end(std::chrono::milliseconds limit) {
  auto out = read_all_async(out_.get());
  auto err = read_all_async(err_.get());
  const auto deadline = std::chrono::steady_clock::now() + limit;
  Output output;
  // Both waits share one deadline, so the whole wait lasts at most limit.
  output.ended = out.wait_until(deadline) == std::future_status::ready &&
                 err.wait_until(deadline) == std::future_status::ready;
  if (!output.ended) {
    // Ending the child ends its pipes, unless another process holds them
    // too: then the reads are cancelled.
    ::TerminateProcess(process_.get(), 1);
    ::CancelIoEx(out_.get(), nullptr);
    ::CancelIoEx(err_.get(), nullptr);
  }
  // Text that read_stdout_line kept goes before the rest of standard output.
  output.out = out_kept_ + out.get();
  output.err = err.get();
  out_kept_.clear();
  return output;
}

std::optional<std::uint32_t> TestProcess::wait(std::chrono::milliseconds limit) {
  // The limit is taken as a DWORD count of milliseconds; a timeout or failed wait gives no exit
  // code.
  if (::WaitForSingleObject(process_.get(), static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(process_.get(), &code)) return std::nullopt;
  return code;
}

}  // namespace quenlar::testing
