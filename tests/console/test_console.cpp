// quenlar-test-console: a small console program that the Windows tests and
// the end-to-end suite run as the shell in the pseudo console. It opens the
// console itself (a pseudo-console child may get no standard handles), greets
// with its arguments, then answers one command per line:
//
//   env NAME   NAME=value, or NAME is unset
//   cwd        the current folder
//   colour     red and green in SGR colours, then the default
//   echo TEXT  TEXT
//   size       COLSxROWS of the console's window
//   exit [N]   ends with exit code N (0 when not given)
//
// anything else is "unknown: LINE"; a prompt "> " follows each answer, and
// the end of input ends the program with 0. Started with "--exit N" it greets
// and ends with N at once. Everything it writes of its own is ASCII.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::wstring_view kPrompt = L"> ";

class Console {
 public:
  Console()
      : in_(open(L"CONIN$")), out_(open(L"CONOUT$")) {
    ::SetConsoleMode(out_, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    ::SetConsoleMode(in_, ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console() {
    ::CloseHandle(in_);
    ::CloseHandle(out_);
  }

  void write(std::wstring_view text) const {
    while (!text.empty()) {
      DWORD written = 0;
      if (!::WriteConsoleW(out_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
          written == 0) {
        return;
      }
      text.remove_prefix(written);
    }
  }

  // The next line without its line end; none at the end of input.
  std::optional<std::wstring> read_line() {
    for (;;) {
      const auto end = pending_.find(L'\n');
      if (end != std::wstring::npos) {
        std::wstring line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        return line;
      }
      wchar_t buffer[512];
      DWORD got = 0;
      if (!::ReadConsoleW(in_, buffer, 512, &got, nullptr) || got == 0) {
        if (pending_.empty()) return std::nullopt;
        return std::exchange(pending_, std::wstring());
      }
      pending_.append(buffer, got);
    }
  }

  std::wstring size() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(out_, &info)) return L"unknown size";
    const int cols = info.srWindow.Right - info.srWindow.Left + 1;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    return std::to_wstring(cols) + L"x" + std::to_wstring(rows);
  }

 private:
  static HANDLE open(const wchar_t* name) {
    return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  }

  HANDLE in_;
  HANDLE out_;
  std::wstring pending_;
};

std::vector<std::wstring> arguments() {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::wstring> list;
  for (int i = 1; words != nullptr && i < count; ++i) list.emplace_back(words[i]);
  ::LocalFree(words);
  return list;
}

// A whole decimal number, optionally signed; none otherwise.
std::optional<int> exit_code(std::wstring_view text) {
  if (text.empty()) return 0;
  const std::wstring copy(text);
  wchar_t* end = nullptr;
  const long value = std::wcstol(copy.c_str(), &end, 10);
  if (end == copy.c_str() || *end != L'\0') return std::nullopt;
  return static_cast<int>(value);
}

std::wstring environment_value(const std::wstring& name) {
  std::vector<wchar_t> buffer(256);
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length =
        ::GetEnvironmentVariableW(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return name + L" is unset";
    if (length < buffer.size()) return name + L"=" + std::wstring(buffer.data(), length);
    buffer.resize(length);
  }
}

std::wstring current_folder() {
  const DWORD length = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(length, L'\0');
  folder.resize(::GetCurrentDirectoryW(length, folder.data()));
  return folder;
}

// The word after `command` and one blank, when the line is that command.
std::optional<std::wstring_view> after(std::wstring_view line, std::wstring_view command) {
  if (line == command) return std::wstring_view();
  if (line.size() > command.size() && line.starts_with(command) && line[command.size()] == L' ') {
    return line.substr(command.size() + 1);
  }
  return std::nullopt;
}

// The answer to one line; none with the exit code for "exit".
struct Answer {
  std::wstring text;
  std::optional<int> exit;
};

Answer answer(const Console& console, std::wstring_view line) {
  if (const auto name = after(line, L"env"); name && !name->empty()) {
    return {environment_value(std::wstring(*name)), std::nullopt};
  }
  if (line == L"cwd") return {current_folder(), std::nullopt};
  if (line == L"colour") return {L"\x1b[31mred\x1b[32mgreen\x1b[0m", std::nullopt};
  if (const auto text = after(line, L"echo")) return {std::wstring(*text), std::nullopt};
  if (line == L"size") return {console.size(), std::nullopt};
  if (const auto code = after(line, L"exit")) {
    if (const auto value = exit_code(*code)) return {{}, value};
  }
  return {L"unknown: " + std::wstring(line), std::nullopt};
}

}  // namespace

int main() {
  Console console;
  const std::vector<std::wstring> args = arguments();
  std::wstring greeting = L"args:";
  for (const std::wstring& arg : args) greeting += L" [" + arg + L"]";
  console.write(greeting + L"\r\nquenlar test console ready\r\n");
  if (args.size() >= 1 && args[0] == L"--exit") {
    const auto code = exit_code(args.size() >= 2 ? std::wstring_view(args[1]) : std::wstring_view());
    return code.value_or(0);
  }
  console.write(kPrompt);
  while (const auto line = console.read_line()) {
    const Answer reply = answer(console, *line);
    if (reply.exit) return *reply.exit;
    console.write(reply.text + L"\r\n");
    console.write(kPrompt);
  }
  return 0;
}
