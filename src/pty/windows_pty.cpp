// The Windows backend of the Pty: a pseudo console over two pipes, the
// shell started into it by CreateProcessW, and three threads that move
// bytes and watch the shell.
#include <algorithm>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

#include "src/common/command_line_quoting.hpp"
#include "src/common/environment_names.hpp"
#include "src/common/windows_api.hpp"
#include "src/common/windows_error.hpp"
#include "src/common/windows_text.hpp"
#include "src/pty/output_queue.hpp"
#include "src/pty/pty.hpp"
#include "src/pty/pty_input.hpp"
#include "src/pty/pty_thread.hpp"
#include "src/pty/shell_command.hpp"
#include "src/pty/shell_environment.hpp"
#include "src/pty/windows_pseudo_console.hpp"

namespace quenlar {
namespace {

// How long the Pty's end waits for its reader and writer between two
// cancellations of their I/O: a cancellation that comes just before a
// thread starts to wait misses it, so it is made again until both have
// ended.
constexpr DWORD kCancelRetryMs = 5;
// How long the output may go on after the shell's exit and the console's
// close: a console host that outlives its close (wine's does at times)
// cannot keep the session's output open.
constexpr DWORD kExitDrainMs = 1000;
// The console host is a process of its own, and its start can fail for a
// moment when many start side by side (seen under wine, where it then
// reports ERROR_INVALID_FUNCTION): the creation is tried again a few times
// before the session's start fails.
constexpr int kConsoleAttempts = 3;
constexpr DWORD kConsoleRetryPauseMs = 50;

// A console's size in its own units, which are 16-bit.
COORD console_size(std::uint16_t cols, std::uint16_t rows) {
  const auto clamp = [](std::uint16_t value) {
    return static_cast<SHORT>(std::clamp<std::uint16_t>(value, 1, 0x7fff));
  };
  return COORD{clamp(cols), clamp(rows)};
}

struct Pipe {
  UniqueHandle read;
  UniqueHandle write;
};

Result<Pipe> make_pipe() {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!::CreatePipe(&read, &write, nullptr, 0)) return fail(last_windows_error());
  return Pipe{UniqueHandle(read), UniqueHandle(write)};
}

Result<UniqueHandle> make_event() {
  UniqueHandle event(::CreateEventW(nullptr, /*bManualReset=*/TRUE, /*bInitialState=*/FALSE, nullptr));
  if (!event) return fail(last_windows_error());
  return event;
}

bool is_set(const UniqueHandle& event) { return ::WaitForSingleObject(event.get(), 0) == WAIT_OBJECT_0; }

// "NAME=VALUE" entries, each ended by a null, the block by one more. A name
// is given once, by its first entry, as names are compared without regard
// to case.
std::wstring environment_block(const EnvPairs& env) {
  std::wstring block;
  for (auto entry = env.begin(); entry != env.end(); ++entry) {
    const auto first = std::find_if(env.begin(), entry, [&](const auto& earlier) {
      return same_environment_name(earlier.first, entry->first);
    });
    if (first != entry) continue;
    block += to_wide(entry->first + "=" + entry->second);
    block += L'\0';
  }
  block += L'\0';
  return block;
}

// The attribute that starts a process in the pseudo console.
class ConsoleAttribute {
 public:
  ConsoleAttribute() = default;
  ConsoleAttribute(const ConsoleAttribute&) = delete;
  ConsoleAttribute& operator=(const ConsoleAttribute&) = delete;
  ~ConsoleAttribute() {
    if (ready_) ::DeleteProcThreadAttributeList(list());
  }

  Result<LPPROC_THREAD_ATTRIBUTE_LIST> attributes(PseudoConsoleHandle console) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) return fail(last_windows_error());
    ready_ = true;
    if (!::UpdateProcThreadAttribute(list(), 0, kPseudoConsoleAttribute, console, sizeof(console),
                                     nullptr, nullptr)) {
      return fail(last_windows_error());
    }
    return list();
  }

 private:
  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

  std::vector<unsigned char> storage_;
  bool ready_ = false;
};

// The shell in the pseudo console. Its standard handles are null, so that
// it never takes the server's own (pipes, over SSH), and it inherits no
// handle: the console comes through the attribute.
Result<UniqueHandle> start_process(PseudoConsoleHandle console, const ShellCommand& shell,
                                   const std::string& program, const EnvPairs& env) {
  ConsoleAttribute attribute;
  auto attributes = attribute.attributes(console);
  if (!attributes) return fail(std::move(attributes.error()));
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.lpAttributeList = *attributes;

  const std::wstring application = to_wide(program);
  const std::span<const std::string> rest =
      shell.argv.empty() ? std::span<const std::string>() : std::span(shell.argv).subspan(1);
  std::wstring line = to_wide(command_line(shell.argv.empty() ? program : shell.argv.front(), rest));
  std::wstring block = environment_block(env);
  const auto folder = start_directory(env);
  const std::wstring wide_folder = folder ? to_wide(*folder) : std::wstring();
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, /*bInheritHandles=*/FALSE,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, block.data(),
                        folder ? wide_folder.c_str() : nullptr, &startup.StartupInfo, &started)) {
    return fail(last_windows_error());
  }
  ::CloseHandle(started.hThread);
  return UniqueHandle(started.hProcess);
}

class WindowsPty final : public Pty {
 public:
  static Result<std::unique_ptr<Pty>> start(std::uint16_t cols, std::uint16_t rows,
                                            const std::optional<std::vector<std::string>>& command,
                                            const EnvPairs& extra_env);
  ~WindowsPty() override;

  void write_input(std::string_view bytes) override { input_.write_input(bytes); }
  bool write_reply(std::string_view bytes) override { return input_.write_reply(bytes); }
  void resize(std::uint16_t cols, std::uint16_t rows) override;
  void kill_child() override;
  NativeHandle output_wait_handle() const override { return output_rx_->ready_handle(); }
  PtyOutput take_output() override { return output_rx_->take(); }
  UniqueHandle duplicate_master() const override { return {}; }
  std::vector<std::string> start_notes() const override { return notes_; }

 private:
  explicit WindowsPty(PseudoConsoleApi api) : api_(std::move(api)) {}

  bool write_everything(std::string_view bytes) const;
  void pty_reader_loop();
  void child_wait_loop();
  // Takes the console out of its place and closes it; nothing when that was
  // done before.
  void close_console();
  // Ends the reader and the writer, which may wait in I/O the console never
  // completes.
  void stop_io_threads();

  PseudoConsoleApi api_;
  std::vector<std::string> notes_;
  UniqueHandle stop_;         // event: set once the Pty goes away
  UniqueHandle reader_done_;  // event: set as the reader ends
  UniqueHandle writer_done_;  // event: set as the writer ends
  UniqueHandle output_read_;  // the console's output, for the reader; closed at the Pty's end
  UniqueHandle input_write_;  // the console's input, for the writer
  // Guards the console and the output's read end while either may go.
  mutable std::mutex console_mutex_;
  // Resizing; taken out and closed by the child-wait thread at the shell's
  // exit, so the output ends as the console host goes.
  PseudoConsoleHandle console_ = nullptr;
  UniqueHandle process_;  // the shell, to terminate and to wait for
  bool started_ = false;  // until then, the Pty's end terminates the shell
  std::unique_ptr<OutputQueue> output_rx_;
  PtyInput input_;
  std::thread reader_;
  std::thread writer_;
  std::thread child_wait_;
};

Result<std::unique_ptr<Pty>> WindowsPty::start(std::uint16_t cols, std::uint16_t rows,
                                               const std::optional<std::vector<std::string>>& command,
                                               const EnvPairs& extra_env) {
  auto api = PseudoConsoleApi::load();
  if (!api) return fail(std::move(api.error()).context("openpty"));
  std::unique_ptr<WindowsPty> pty(new WindowsPty(std::move(*api)));
  const DWORD flags = pseudo_console_flags(pty->notes_);

  auto input = make_pipe();
  if (!input) return fail(std::move(input.error()).context("openpty"));
  auto output = make_pipe();
  if (!output) return fail(std::move(output.error()).context("openpty"));
  PseudoConsoleHandle console = nullptr;
  HRESULT created = E_FAIL;
  for (int attempt = 0; attempt < kConsoleAttempts; ++attempt) {
    if (attempt > 0) ::Sleep(kConsoleRetryPauseMs);
    created = pty->api_.create(console_size(cols, rows), input->read.get(), output->write.get(),
                               flags, &console);
    if (SUCCEEDED(created)) break;
  }
  if (FAILED(created)) {
    return fail(windows_error(static_cast<unsigned long>(created)).context("openpty"));
  }
  pty->console_ = console;
  // The console host holds its own copies of its ends: ours are closed, so
  // that its going ends the output.
  input->read.reset();
  output->write.reset();
  pty->input_write_ = std::move(input->write);
  pty->output_read_ = std::move(output->read);

  {
    auto queue = OutputQueue::make(kPtyOutputQueueCapacity);
    auto stop = make_event();
    auto reader_done = make_event();
    auto writer_done = make_event();
    if (const Error* error = first_error(queue, stop, reader_done, writer_done)) {
      return fail(Error(*error).context("pty reader"));
    }
    pty->output_rx_ = std::move(*queue);
    pty->stop_ = std::move(*stop);
    pty->reader_done_ = std::move(*reader_done);
    pty->writer_done_ = std::move(*writer_done);
  }
  // Reading before the shell starts: the console host may ask for the
  // cursor's place first and wait for the answer.
  auto reader = start_pty_thread([raw = pty.get()] { raw->pty_reader_loop(); });
  if (!reader) return fail(std::move(reader.error()).context("pty reader"));
  pty->reader_ = std::move(*reader);

  const EnvPairs env = shell_environment(base_environment(), extra_env);
  const ShellCommand shell = command_to_start(command, env);
  auto program = find_program(shell.program, env);
  if (!program) return fail(std::move(program.error()).context("spawn shell"));
  auto process = start_process(console, shell, *program, env);
  if (!process) return fail(std::move(process.error()).context("spawn shell"));
  pty->process_ = std::move(*process);

  auto child_wait = start_pty_thread([raw = pty.get()] { raw->child_wait_loop(); });
  if (!child_wait) return fail(std::move(child_wait.error()).context("spawn shell"));
  pty->child_wait_ = std::move(*child_wait);
  auto writer = start_pty_thread([raw = pty.get()] {
    raw->input_.run_writer([raw](std::string_view bytes) { return raw->write_everything(bytes); });
    ::SetEvent(raw->writer_done_.get());
  });
  if (!writer) return fail(std::move(writer.error()).context("pty writer"));
  pty->writer_ = std::move(*writer);

  pty->started_ = true;
  return std::unique_ptr<Pty>(std::move(pty));
}

WindowsPty::~WindowsPty() {
  if (!started_ && process_) ::TerminateProcess(process_.get(), 1);
  if (stop_) ::SetEvent(stop_.get());
  if (output_rx_) output_rx_->stop();
  input_.close();
  stop_io_threads();
  // With its output's read end gone, the console host never waits for its
  // last frame to be read, so closing it cannot hold the child-wait thread
  // or this end.
  {
    std::lock_guard lock(console_mutex_);
    output_read_.reset();
  }
  if (child_wait_.joinable()) child_wait_.join();
  close_console();
}

void WindowsPty::stop_io_threads() {
  std::vector<HANDLE> done;
  if (reader_.joinable()) done.push_back(reader_done_.get());
  if (writer_.joinable()) done.push_back(writer_done_.get());
  if (!done.empty()) {
    do {
      ::CancelIoEx(output_read_.get(), nullptr);
      ::CancelIoEx(input_write_.get(), nullptr);
    } while (::WaitForMultipleObjects(static_cast<DWORD>(done.size()), done.data(), /*bWaitAll=*/TRUE,
                                      kCancelRetryMs) == WAIT_TIMEOUT);
  }
  for (std::thread* thread : {&reader_, &writer_}) {
    if (thread->joinable()) thread->join();
  }
}

void WindowsPty::resize(std::uint16_t cols, std::uint16_t rows) {
  std::lock_guard lock(console_mutex_);
  if (console_ == nullptr) return;
  (void)api_.resize(console_, console_size(cols, rows));  // wine has none
}

void WindowsPty::kill_child() {
  if (process_) ::TerminateProcess(process_.get(), 1);
}

void WindowsPty::close_console() {
  PseudoConsoleHandle console = nullptr;
  {
    std::lock_guard lock(console_mutex_);
    console = std::exchange(console_, nullptr);
  }
  if (console != nullptr) api_.close(console);
}

bool WindowsPty::write_everything(std::string_view bytes) const {
  while (!bytes.empty()) {
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(input_write_.get(), bytes.data(), piece, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

void WindowsPty::pty_reader_loop() {
  std::string buffer(kPtyChunkMax, '\0');
  while (!is_set(stop_)) {
    DWORD got = 0;
    // Ends as the console host goes (a broken pipe), or when cancelled.
    if (!::ReadFile(output_read_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                    nullptr) ||
        got == 0) {
      break;
    }
    if (!output_rx_->push(buffer.substr(0, got))) break;
  }
  output_rx_->close();
  ::SetEvent(reader_done_.get());
}

void WindowsPty::child_wait_loop() {
  const HANDLE waits[2] = {process_.get(), stop_.get()};
  if (::WaitForMultipleObjects(2, waits, /*bWaitAll=*/FALSE, INFINITE) != WAIT_OBJECT_0) return;
  // The reader goes on reading while the console closes: before Windows 11
  // 24H2 the close may wait until its last frame is read.
  close_console();
  // The output ends as the console host goes; past the drain's time the
  // reader's wait is cancelled (again, until it has ended).
  const HANDLE ended[2] = {reader_done_.get(), stop_.get()};
  DWORD wait = kExitDrainMs;
  while (::WaitForMultipleObjects(2, ended, /*bWaitAll=*/FALSE, wait) == WAIT_TIMEOUT) {
    std::lock_guard lock(console_mutex_);
    if (output_read_) ::CancelIoEx(output_read_.get(), nullptr);
    wait = kCancelRetryMs;
  }
}

}  // namespace

Result<std::unique_ptr<Pty>> Pty::spawn(std::uint16_t cols, std::uint16_t rows,
                                        const std::optional<std::vector<std::string>>& command,
                                        const EnvPairs& extra_env) {
  return WindowsPty::start(cols, rows, command, extra_env);
}

}  // namespace quenlar
