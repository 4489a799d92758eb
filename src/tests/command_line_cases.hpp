#pragma once
// Words a command line must carry unchanged, and their quoted forms, for the
// quoting tests: the reading by the rules everywhere, and by Windows' own
// reader on Windows.

#include <string>
#include <string_view>
#include <vector>

namespace quenlar::testing {

struct QuotedWord {
  std::string word;
  std::string quoted;  // as quote_argument writes it
};

inline const std::vector<QuotedWord>& quoted_words() {
  static const std::vector<QuotedWord> cases = {
      {"new", "new"},
      {"-p", "-p"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"tab\there", "\"tab\there\""},
      {"line\nfeed", "\"line\nfeed\""},
      {"v\vtab", "\"v\vtab\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"\"", "\"\\\"\""},
      {"\"\"", "\"\\\"\\\"\""},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
      {"C:\\dir\\", "C:\\dir\\"},          // no blank: the backslashes stay single
      {"a\\\\b", "a\\\\b"},
      {"a\\\"b", "\"a\\\\\\\"b\""},        // a backslash before a quote: 3 then the quote
      {"\\\\\"", "\"\\\\\\\\\\\"\""},      // two backslashes and a quote
      {"end\\\\ ", "\"end\\\\ \""},        // backslashes not before the closing quote
      {"sp \\\\", "\"sp \\\\\\\\\""},      // two at the end: four before the closing quote
      {"LANG=C.UTF-8", "LANG=C.UTF-8"},
      {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac", "\"\xc3\xa9t\xc3\xa9 \xe2\x82\xac\""},
      {"-l", "-l"},
  };
  return cases;
}

// Programs and how quote_program writes them.
inline const std::vector<QuotedWord>& quoted_programs() {
  static const std::vector<QuotedWord> cases = {
      {"C:\\quenlar\\quenlar.exe", "C:\\quenlar\\quenlar.exe"},
      {"C:\\Program Files\\quenlar\\quenlar.exe", "\"C:\\Program Files\\quenlar\\quenlar.exe\""},
      {"C:\\dir\\", "C:\\dir\\"},
      {"C:\\with blank\\", "\"C:\\with blank\\\""},  // the program's backslashes never escape
      {"", "\"\""},
  };
  return cases;
}

}  // namespace quenlar::testing
