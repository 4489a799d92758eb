/*
 * Turns the argument words into a ParseOutcome. A Parser keeps the words in a queue and takes them
 * off one at a time. Each word is either split as a cluster of short options or handed whole to
 * dispatch. An option that takes a value takes the next word from the same queue, so a value
 * written inside a cluster is pushed back to the front first. The first error, help or version
 * request is stored in ending_, which stops the loop and is returned instead of the options
 * gathered so far; unknown words are only recorded.
 */
#include "src/main/options.hpp"

#include <deque>
#include <iterator>
#include <string_view>

#include "base/src/utf8.hpp"
#include "src/common/number.hpp"

namespace quenlar {
namespace {

using WordQueue = std::deque<std::string>;

// Letters of a cluster that take a value: the rest of the word is that value.
constexpr std::string_view kValueLetters = "@ipcbl";

bool is_ascii_alnum(std::uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Decodes one character; a byte that starts no valid sequence is one character
// of its own (outside ASCII, so never an option letter).
DecodedScalar next_character(std::string_view text) {
  // A failed decode still advances by one byte, so loops over the text always end.
  if (const auto scalar = decode_utf8_scalar(text)) return *scalar;
  return {0xFFFD, 1};
}

// Counts characters, not bytes: "-é" is three bytes but only two characters, so it is not taken as
// a cluster.
std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    text.remove_prefix(next_character(text).length);
    ++count;
  }
  return count;
}

CommandLineError number_error(std::string message, NumberError error) {
  return {std::move(message), std::string(number_error_text(error))};
}

class Parser {
 public:
  // A deque, so values can be taken from the front and a cluster's value put back there.
  explicit Parser(std::vector<std::string> words) : queue_(words.begin(), words.end()) {}

  ParseOutcome run() {
    // "new" is dropped only as the very first word; anywhere later it goes to ignored_args.
    if (!queue_.empty() && queue_.front() == "new") queue_.pop_front();
    while (!queue_.empty() && !ending_) {
      std::string word = std::move(queue_.front());
      queue_.pop_front();
      take_word(std::move(word));
    }
    // An ending discards whatever options were set before it.
    if (ending_) return std::move(*ending_);
    return std::move(options_);
  }

 private:
  // A cluster of short options ("-sv", "-sp60010"), or else one word.
  void take_word(std::string word) {
    const std::string_view view = word;
    // Not a cluster: a word under two bytes, one without a leading dash, a long option, or a dash
    // with a single character such as "-p".
    if (view.size() < 2 || view[0] != '-' || view[1] == '-' ||
        character_count(view.substr(1)) < 2) {
      dispatch(word);
      return;
    }
    std::string collected;
    std::optional<char> value_letter;
    std::string_view rest = view.substr(1);
    while (!rest.empty()) {
      const auto [code_point, length] = next_character(rest);
      // The scan stops at a value letter, and the rest of the word is its value. For "-sp60010":
      // collected is "s", value_letter is 'p', rest is "60010".
      if (code_point < 0x80 && kValueLetters.find(static_cast<char>(code_point)) !=
                                   std::string_view::npos) {
        value_letter = static_cast<char>(code_point);
        rest.remove_prefix(length);
        break;
      }
      if (!is_ascii_alnum(code_point)) {
        dispatch(word);  // punctuation or non-ASCII: not a cluster
        return;
      }
      collected += static_cast<char>(code_point);
      rest.remove_prefix(length);
    }
    // With no value letter, the last letter is dispatched as a word of its own. "-sv" sets
    // bind_from_ssh in the loop, then dispatches "-v". Character count and the alnum check leave
    // collected with at least two letters here.
    char final_letter = 0;
    if (value_letter) {
      final_letter = *value_letter;
    } else {
      final_letter = collected.back();
      collected.pop_back();
    }
    for (const char letter : collected) {
      if (letter == 's') {
        options_.bind_from_ssh = true;
      } else if (letter == 'v') {
        ++options_.verbose;
      } else {
        // Each unknown letter is reported on its own as "-x".
        options_.ignored_args.push_back(std::string("-") + letter);
      }
    }
    // Put back first, so the dispatch below finds "60010" as -p's value.
    if (!rest.empty()) queue_.emplace_front(rest);
    dispatch(std::string("-") + final_letter);
  }

  // The next word is taken whatever it looks like, so "-p -v" tries "-v" as a port and fails.
  std::optional<std::string> take_value() {
    if (queue_.empty()) return std::nullopt;
    std::string value = std::move(queue_.front());
    queue_.pop_front();
    return value;
  }

  void end_with(ParseOutcome outcome) { ending_ = std::move(outcome); }

  void dispatch(const std::string& word) {
    if (word == "-p" || word == "--port") {
      const auto value = take_value();
      if (!value) return end_with(CommandLineError{"-p needs PORT or PORT:PORT", std::nullopt});
      set_ports(*value);
    } else if (word == "-b" || word == "-i" || word == "--bind") {
      auto value = take_value();
      if (!value) return end_with(CommandLineError{"-b/-i needs an address", std::nullopt});
      options_.bind = std::move(*value);
      // -b and -s act in order, and the later one wins: "-s -b X" binds X, while "-b X -s" uses
      // the SSH address.
      options_.bind_from_ssh = false;
    } else if (word == "-s") {
      options_.bind_from_ssh = true;
    } else if (word == "-l") {
      const auto value = take_value();
      const auto equals = value ? value->find('=') : std::string::npos;
      // A missing value and a leading '=' give the same error; "NAME=" is kept with an empty
      // value.
      if (equals == std::string::npos || equals == 0) {
        return end_with(CommandLineError{"-l needs NAME=VALUE", std::nullopt});
      }
      options_.env.emplace_back(value->substr(0, equals), value->substr(equals + 1));
    } else if (word == "-c") {
      const auto value = take_value();
      if (!value) return end_with(CommandLineError{"-c needs a color count", std::nullopt});
      const auto colors = parse_decimal<std::uint32_t>(*value);
      if (!colors) return end_with(number_error("bad color count", colors.error()));
      options_.colors = *colors;
    } else if (word == "-v") {
      ++options_.verbose;
    } else if (word == "-@") {
      // The argument is consumed and dropped.
      if (!take_value()) return end_with(CommandLineError{"-@ needs an argument", std::nullopt});
    } else if (word == "--foreground") {
      options_.foreground = true;
    } else if (word == "--") {
      // Every remaining word becomes the command, even one that looks like an option. With nothing
      // after "--", command stays unset. Clearing the queue ends the loop.
      if (!queue_.empty()) {
        options_.command.emplace(std::make_move_iterator(queue_.begin()),
                                 std::make_move_iterator(queue_.end()));
      }
      queue_.clear();
    } else if (word == "-h" || word == "--help") {
      end_with(HelpRequest{});
    } else if (word == "--version") {
      end_with(VersionRequest{});
    } else {
      options_.ignored_args.push_back(word);
    }
  }

  void set_ports(std::string_view value) {
    const auto colon = value.find(':');
    if (colon == std::string_view::npos) {
      const auto port = parse_decimal<std::uint16_t>(value);
      if (!port) return end_with(number_error("bad port", port.error()));
      // A lone port is a range of one: "60010" gives 60010:60010.
      options_.port_low = options_.port_high = *port;
      return;
    }
    const auto low = parse_decimal<std::uint16_t>(value.substr(0, colon));
    if (!low) return end_with(number_error("bad low port", low.error()));
    const auto high = parse_decimal<std::uint16_t>(value.substr(colon + 1));
    if (!high) return end_with(number_error("bad high port", high.error()));
    // "60010:60001" is rejected; equal ends are allowed.
    if (*low > *high) return end_with(CommandLineError{"port range is backwards", std::nullopt});
    options_.port_low = *low;
    options_.port_high = *high;
  }

  WordQueue queue_;
  Options options_;
  std::optional<ParseOutcome> ending_;
};

}  // namespace

ParseOutcome parse_arguments(std::vector<std::string> words) {
  return Parser(std::move(words)).run();
}

ParseOutcome parse_process_arguments(int argc, const char* const* argv) {
  std::vector<std::string> words;
  // Starts at 1 so the program path is left out.
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  return parse_arguments(std::move(words));
}

}  // namespace quenlar
