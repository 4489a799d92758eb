/*
 * Builds Error values from system error codes and renders an Error's chain as text: joined on one
 * line for the short report, or as the outermost message over its listed causes for the long one.
 */
#include "src/common/error.hpp"

#include <cerrno>
#include <cstring>

namespace quenlar {

Error Error::from_errno(int code) {
  return Error(std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
}

Error Error::last_os_error() { return from_errno(errno); }

std::string Error::chain_text() const {
  std::string text;
  for (const auto& part : chain_) {
    if (!text.empty()) text += ": ";
    text += part;
  }
  return text;
}

std::string format_short_report(const Error& error) {
  return "quenlar: " + error.chain_text() + "\n";
}

std::string format_long_report(const Error& error) {
  std::string text = "Error: " + error.message() + "\n";
  const auto causes = error.causes();
  if (causes.empty()) return text;
  text += "\nCaused by:\n";
  if (causes.size() == 1) {
    text += "    " + causes.front() + "\n";
    return text;
  }
  // Several causes are numbered from 0, so two give "    0: x" and "    1: y".
  for (std::size_t i = 0; i < causes.size(); ++i) {
    text += "    " + std::to_string(i) + ": " + causes[i] + "\n";
  }
  return text;
}

}  // namespace quenlar
