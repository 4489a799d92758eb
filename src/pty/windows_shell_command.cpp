// The shell's command, program and start folder on Windows.
#include <vector>

#include "src/common/windows_api.hpp"
#include "src/common/windows_error.hpp"
#include "src/common/windows_text.hpp"
#include "src/pty/shell_command.hpp"
#include "src/pty/shell_environment.hpp"

namespace quenlar {
namespace {

// PATHEXT when the shell's environment has none: what Windows itself sets.
constexpr std::string_view kDefaultExtensions = ".COM;.EXE;.BAT;.CMD";

// The entries of a ";" list, without empty ones and without the quotes
// around an entry that has them.
std::vector<std::string> list_entries(std::string_view list) {
  // The loop runs while start <= size, so the text after the last ';' is still read. For
  // "a;;\"b\"" it yields "a", then skips the empty entry, then "b". An empty list yields no
  // entries.
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start <= list.size()) {
    auto end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view entry = list.substr(start, end - start);
    start = end + 1;
    // A lone '"' is shorter than 2, so it stays as it is.
    if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') {
      entry = entry.substr(1, entry.size() - 2);
    }
    if (!entry.empty()) entries.emplace_back(entry);
  }
  return entries;
}

// A ':' counts as a folder part, so a drive-relative name like "C:cmd" is looked up as a path, not
// through PATH.
bool has_folder(std::string_view name) { return name.find_first_of("\\/:") != std::string_view::npos; }

bool has_extension(std::string_view name) {
  const auto last = name.find_last_of("\\/:");
  // Only the last path component is checked, so a dot in a folder name such as "tools.d\\git" does
  // not count as an extension.
  const std::string_view base = last == std::string_view::npos ? name : name.substr(last + 1);
  return base.find('.') != std::string_view::npos;
}

std::optional<DWORD> attributes(const std::string& path) {
  // INVALID_FILE_ATTRIBUTES covers both a missing path and one whose attributes cannot be read.
  const DWORD found = ::GetFileAttributesW(to_wide(path).c_str());
  if (found == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return found;
}

bool is_file(const std::string& path) {
  const auto found = attributes(path);
  return found && (*found & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string absolute(const std::string& path) {
  const std::wstring wide = to_wide(path);
  std::wstring full(MAX_PATH, L'\0');
  // When the buffer is too small, GetFullPathNameW returns the size it needs, terminator included,
  // and the call is retried. A 300-character result first returns 301 from the 260-slot buffer,
  // then 300 into the 301-slot one, and is cut to 300.
  for (;;) {
    const DWORD length =
        ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // If the call fails, the path is returned unchanged.
    if (length == 0) return path;
    if (length < full.size()) {
      full.resize(length);
      return from_wide_lossy(full);
    }
    full.resize(length);
  }
}

std::vector<std::string> search_folders(const EnvPairs& env) {
  // A PATH that is present but empty gives no folders and no fallback to the system folders.
  if (const auto path = env_value(env, "PATH")) return list_entries(*path);
  std::vector<std::string> folders;
  wchar_t folder[MAX_PATH];
  UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  // A length of MAX_PATH or more means the folder did not fit, so it is skipped.
  if (length > 0 && length < MAX_PATH) folders.push_back(from_wide_lossy({folder, length}));
  length = ::GetWindowsDirectoryW(folder, MAX_PATH);
  if (length > 0 && length < MAX_PATH) folders.push_back(from_wide_lossy({folder, length}));
  return folders;
}

// `name` with each extension to try added, then as it is.
std::vector<std::string> candidates(std::string_view name, const EnvPairs& env) {
  std::vector<std::string> names;
  // With PATHEXT unset, "git" is tried as git.COM, git.EXE, git.BAT, git.CMD, then git.
  if (!has_extension(name)) {
    const auto pathext = env_value(env, "PATHEXT");
    for (const std::string& extension : list_entries(pathext ? *pathext : kDefaultExtensions)) {
      names.push_back(std::string(name) + extension);
    }
  }
  names.emplace_back(name);
  return names;
}

}  // namespace

ShellCommand command_to_start(const std::optional<std::vector<std::string>>& command,
                              const EnvPairs& env) {
  if (command && !command->empty()) return ShellCommand{command->front(), *command};
  std::string shell = "cmd.exe";
  // An unset or empty ComSpec leaves cmd.exe. The name is not resolved here.
  if (auto from_env = env_value(env, "ComSpec"); from_env && !from_env->empty()) {
    shell = std::move(*from_env);
  }
  return ShellCommand{shell, {shell}};
}

Result<std::string> find_program(std::string_view name, const EnvPairs& env) {
  if (name.empty()) return fail(windows_error(ERROR_FILE_NOT_FOUND));
  const std::vector<std::string> names = candidates(name, env);
  // A name with folder parts is checked only against the current folder, never against the search
  // folders.
  if (has_folder(name)) {
    for (const std::string& candidate : names) {
      if (is_file(candidate)) return absolute(candidate);
    }
    return fail(windows_error(ERROR_FILE_NOT_FOUND));
  }
  for (const std::string& folder : search_folders(env)) {
    // Avoids a doubled separator when a PATH entry already ends in one.
    const bool ends_with_separator = folder.ends_with('\\') || folder.ends_with('/');
    for (const std::string& candidate : names) {
      const std::string path = folder + (ends_with_separator ? "" : "\\") + candidate;
      // Folders come first in the order, so an earlier folder wins over a better extension in a
      // later one.
      if (is_file(path)) return absolute(path);
    }
  }
  return fail(windows_error(ERROR_FILE_NOT_FOUND));
}

std::optional<std::string> start_directory(const EnvPairs& env) {
  auto profile = env_value(env, "USERPROFILE");
  // The start folder is USERPROFILE only when it names an existing folder. Otherwise there is
  // none.
  if (!profile || profile->empty()) return std::nullopt;
  const auto found = attributes(*profile);
  if (!found || (*found & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
  return profile;
}

}  // namespace quenlar
