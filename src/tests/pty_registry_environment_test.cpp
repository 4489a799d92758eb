// The Windows shell's base environment: the registry's system and user
// values over the process environment, with the user's PATH appended, the
// system's USERNAME left out, expandable values expanded against what is
// built so far (after the plain values of their key), and names without
// regard to case.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/pty/registry_environment.hpp"

namespace quenlar {
namespace {

// expand_references matches names without regard to case, as "%systemroot%" shows. A set but empty
// variable such as EMPTY expands to nothing, while an unset name, a lone trailing "%" and the
// empty name in "%%" are kept as written. In "%UNSET%SystemRoot%" the unmatched opening % and
// UNSET are kept, and the % that closed them then opens "%SystemRoot%", giving "%UNSET" followed
// by C:\Windows.
TEST(RegistryEnvironment, ExpandsTheReferencesThatNameSetVariables) {
  const EnvPairs env = {{"SystemRoot", "C:\\Windows"}, {"USERPROFILE", "C:\\Users\\u"}, {"EMPTY", ""}};
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"%SystemRoot%\\system32", "C:\\Windows\\system32"},
      {"%systemroot%;%USERPROFILE%\\bin", "C:\\Windows;C:\\Users\\u\\bin"},
      {"plain", "plain"},
      {"", ""},
      {"a%EMPTY%b", "ab"},
      {"%UNSET%\\x", "%UNSET%\\x"},
      {"%UNSET%SystemRoot%", "%UNSET" "C:\\Windows"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"50% of %USERPROFILE%", "50% of C:\\Users\\u"},
  };
  // Each failure is tagged with the input text, so the failing case can be told apart.
  for (const Case& c : cases) EXPECT_EQ(expand_references(c.text, env), c.expected) << c.text;
}

// merge_registry_environment applies the system values, then the user values, onto a copy of the
// process pairs, and compares the whole ordered result.
TEST(RegistryEnvironment, LaysTheSystemThenTheUserValuesOverTheProcess) {
  struct Case {
    const char* what;
    EnvPairs process;
    // The third member of a RegistryValue marks a value whose %references% are expanded; false
    // keeps the text as it is.
    std::vector<RegistryValue> system;
    std::vector<RegistryValue> user;
    EnvPairs expected;
  };
  // A replaced name keeps its first spelling and place, as TEMP and PATH do. A PATH joins with ";"
  // only after a non-empty earlier value. In each key the plain values land before the expandable
  // ones, which is why TOOLS and MINE precede ComSpec and UP. An expandable value therefore sees
  // its own key's plain values and all earlier keys, but not USERPROFILE or HOMEBIN, which nothing
  // sets. Later case-insensitive copies of a set name are dropped.
  const Case cases[] = {
      {"no values: the process environment as it is",
       {{"A", "1"}, {"=C:", "C:\\x"}},
       {},
       {},
       {{"A", "1"}, {"=C:", "C:\\x"}}},
      {"a value replaces in place, a new one goes at the end",
       {{"A", "1"}, {"B", "2"}},
       {{"a", "sys", false}, {"C", "new", false}},
       {},
       {{"A", "sys"}, {"B", "2"}, {"C", "new"}}},
      {"the user's value wins over the system's",
       {},
       {{"TEMP", "C:\\Windows\\Temp", false}},
       {{"Temp", "C:\\Users\\u\\Temp", false}},
       {{"TEMP", "C:\\Users\\u\\Temp"}}},
      {"the system's USERNAME is left out, the user's is not",
       {{"USERNAME", "u"}},
       {{"UserName", "SYSTEM", false}},
       {},
       {{"USERNAME", "u"}}},
      {"a user USERNAME is taken", {{"USERNAME", "u"}}, {}, {{"USERNAME", "v", false}}, {{"USERNAME", "v"}}},
      {"the user's PATH goes after the system's",
       {{"Path", "C:\\old"}},
       {{"Path", "C:\\Windows", false}},
       {{"PATH", "C:\\Users\\u\\bin", false}},
       {{"Path", "C:\\Windows;C:\\Users\\u\\bin"}}},
      {"a user PATH with none before it stands alone", {}, {}, {{"Path", "C:\\u", false}}, {{"Path", "C:\\u"}}},
      {"a user PATH after an empty one stands alone",
       {{"PATH", ""}},
       {},
       {{"Path", "C:\\u", false}},
       {{"PATH", "C:\\u"}}},
      {"expandable values see what is built up to them",
       {{"SystemRoot", "C:\\Windows"}},
       {{"ComSpec", "%SystemRoot%\\system32\\cmd.exe", true}, {"TOOLS", "C:\\tools", false}},
       {{"Path", "%TOOLS%\\bin", true}, {"HOMEBIN", "%USERPROFILE%\\bin", true}},
       {{"SystemRoot", "C:\\Windows"},
        {"TOOLS", "C:\\tools"},
        {"ComSpec", "C:\\Windows\\system32\\cmd.exe"},
        {"Path", "C:\\tools\\bin"},
        {"HOMEBIN", "%USERPROFILE%\\bin"}}},
      {"an expandable value sees the plain values of its key, whatever their order",
       {},
       {{"LATE", "%TOOLS%\\bin;%HOMEBIN%", true}, {"TOOLS", "C:\\tools", false}},
       {{"UP", "%LATE%;%MINE%", true}, {"MINE", "C:\\mine", false}},
       {{"TOOLS", "C:\\tools"}, {"LATE", "C:\\tools\\bin;%HOMEBIN%"}, {"MINE", "C:\\mine"},
        {"UP", "C:\\tools\\bin;%HOMEBIN%;C:\\mine"}}},
      {"a plain value keeps its % as it is",
       {{"SystemRoot", "C:\\Windows"}},
       {{"RAW", "%SystemRoot%", false}},
       {},
       {{"SystemRoot", "C:\\Windows"}, {"RAW", "%SystemRoot%"}}},
      {"later copies of a set name go",
       {{"X", "1"}, {"x", "2"}, {"Y", "3"}},
       {{"X", "sys", false}},
       {},
       {{"X", "sys"}, {"Y", "3"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(merge_registry_environment(c.process, c.system, c.user), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace quenlar
