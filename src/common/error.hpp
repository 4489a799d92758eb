#pragma once
// Errors as values: a message with a chain of context strings, outermost first.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenlar {

class Error {
 public:
  explicit Error(std::string message) { chain_.push_back(std::move(message)); }

  // An error made from the current errno (or the given code) with the system's text.
  static Error from_errno(int code);
  static Error last_os_error();

  // Wraps the error in an outer context: "spawn shell" over "No such file".
  Error& context(std::string outer) & {
    chain_.insert(chain_.begin(), std::move(outer));
    return *this;
  }
  Error&& context(std::string outer) && {
    chain_.insert(chain_.begin(), std::move(outer));
    return std::move(*this);
  }

  // The outermost message.
  const std::string& message() const { return chain_.front(); }
  // The causes under the outermost message, outermost first.
  std::span<const std::string> causes() const { return std::span(chain_).subspan(1); }
  // The whole chain joined by ": ".
  std::string chain_text() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::vector<std::string> chain_;
};

template <class T>
using Result = std::expected<T, Error>;

// Shorthand for returning a failure: `return fail("bad key: BadKey");`.
inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}
inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

// The error of the first failed result among several made side by side;
// null when every one holds a value.
template <class... T>
const Error* first_error(const Result<T>&... results) {
  const Error* found = nullptr;
  ((found == nullptr && !results.has_value() ? (found = &results.error()) : found), ...);
  return found;
}

// "quenlar: a: b\n": command-line and detach errors.
std::string format_short_report(const Error& error);

// "Error: a\n\nCaused by:\n    b\n" (causes numbered "0: ", "1: " when there are
// several): an error that ends the run after start-up.
std::string format_long_report(const Error& error);

}  // namespace quenlar
