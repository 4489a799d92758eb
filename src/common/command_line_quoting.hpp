#pragma once
// A Windows command line from a list of words. A process on Windows gets one
// string, which it splits into its arguments itself, normally by the rules of
// CommandLineToArgvW (the C runtime's start-up reads it alike). The words
// written here come back unchanged through those rules.
//
// Pure text: words are UTF-8, and the rules look only at ASCII blanks, quotes
// and backslashes, which never occur inside a multi-byte UTF-8 sequence.

#include <span>
#include <string>
#include <string_view>

namespace quenlar {

// One word after the first, quoted when it must be: an empty word, or one
// holding a blank, a tab, a line feed, a vertical tab or a quote, is put in
// quotes, with each quote and the backslashes right before a quote or
// before the closing quote doubled as the rules need; any other word is
// written as it is.
std::string quote_argument(std::string_view word);

// The first word, the program, which the rules read differently: up to the
// first blank or tab, or, when it begins with a quote, up to the next quote,
// with backslashes taken as they are. It is put in quotes when it is empty or
// holds a blank or a tab. A program name cannot hold a quote (Windows allows
// none in a file name); one that does is written as it is.
std::string quote_program(std::string_view program);

// The program followed by each argument, one blank between them.
std::string command_line(std::string_view program, std::span<const std::string> arguments);

}  // namespace quenlar
