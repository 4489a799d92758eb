#pragma once
// Reading the manual page's roff source as the checks need it: the tags of a
// section's items as plain text, and the option words and variable names of
// a text (the page's or the usage text's).

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quenlar::e2e {

// The line without its macro name, quotes and font changes, with the roff
// escapes the page uses turned into the characters they print.
inline std::string roff_plain_text(std::string line) {
  if (line.starts_with('.')) {
    const auto space = line.find(' ');
    line = space == std::string::npos ? "" : line.substr(space + 1);
    std::erase(line, '"');
  }
  static const std::regex kFontChange(R"(\\f[BIRP])");
  line = std::regex_replace(line, kFontChange, "");
  static const std::regex kNothing(R"(\\[&%])");
  line = std::regex_replace(line, kNothing, "");
  static const std::regex kMinus(R"(\\-)");
  line = std::regex_replace(line, kMinus, "-");
  return line;
}

// The tags of the items (the line after each .TP) of the section whose
// heading is `name`, as plain text.
inline std::vector<std::string> section_tags(const std::string& page, std::string_view name) {
  std::vector<std::string> tags;
  std::istringstream lines(page);
  std::string line;
  bool inside = false;
  bool tag_next = false;
  while (std::getline(lines, line)) {
    if (line.starts_with(".SH ")) {
      inside = roff_plain_text(line) == name;
      tag_next = false;
    } else if (inside && line == ".TP") {
      tag_next = true;
    } else if (tag_next) {
      tags.push_back(roff_plain_text(line));
      tag_next = false;
    }
  }
  return tags;
}

// The text of the group of every match of the pattern in the text.
inline std::set<std::string> matches(const std::string& text, const std::regex& pattern,
                                     int group = 0) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    found.insert((*it)[group]);
  }
  return found;
}

// The options a text names: "-x", "--word" and the lone "--", each standing
// as a word of its own or in brackets, a list or an alternative.
inline std::set<std::string> option_words(const std::string& text) {
  static const std::regex kOption(
      R"((?:^|[\s,|\[(])(--?[A-Za-z@][A-Za-z0-9-]*|--)(?=$|[\s,|\])]))");
  return matches(text, kOption, 1);
}

// The environment variables a text names: upper-case names with an
// underscore (QUENLAR_FG, SSH_CONNECTION), and an upper-case name given a
// value in the text ("TERM=xterm"; the placeholder NAME=VALUE is not one).
inline std::set<std::string> variable_names(const std::string& text) {
  static const std::regex kUnderscored(R"(\b[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+\b)");
  static const std::regex kAssigned(R"(\b([A-Z][A-Z0-9]*)=[a-z#<])");
  std::set<std::string> names = matches(text, kUnderscored);
  names.merge(matches(text, kAssigned, 1));
  return names;
}

// Every upper-case name in the text.
inline std::set<std::string> upper_case_names(const std::string& text) {
  static const std::regex kName(R"(\b[A-Z][A-Z0-9_]+\b)");
  return matches(text, kName);
}

}  // namespace quenlar::e2e
