// The arguments on Windows, from the wide command line: the narrow argv of
// the C runtime holds only what the system's code page can spell.
#include "src/common/windows_api.hpp"
#include "src/common/windows_text.hpp"
#include "src/main/process_arguments.hpp"

#include <shellapi.h>

namespace quenlar {

std::vector<std::string> process_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (words == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(from_wide_lossy(words[i]));
  ::LocalFree(words);
  return arguments;
}

}  // namespace quenlar
