/*
 * Parses the arguments of an inline file transfer. parse_file_args splits the text on ';' and then
 * on the first '=', and hands width and height values to parse_image_dimension, which chooses the
 * unit by suffix and reads the number with parse_i32. A malformed value falls back to Auto instead
 * of failing the transfer.
 */
#include "vt/src/screen/images/inline_file_args.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace quenlar {
namespace {

constexpr std::int32_t kMaxPercent = 1000;  // ten screens wide is plenty

// A signed 32-bit decimal: an optional "+" or "-", at least one digit and
// nothing else, within range.
std::optional<std::int32_t> parse_i32(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // The check inside the loop stops the magnitude at 2^31, so a long run of digits cannot overflow
  // the 64-bit value; 2^31 itself is still allowed so that "-2147483648" parses.
  std::int64_t magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > std::int64_t{1} << 31) return std::nullopt;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  // "+2147483648" passes the loop check but is out of range here.
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

ImageDimension dimension(ImageDimension::Unit unit, std::int32_t value) { return {unit, value}; }

}  // namespace

ImageDimension parse_image_dimension(std::string_view text) {
  using Unit = ImageDimension::Unit;
  if (text == "auto") return {};
  // "10px" gives 10 pixels and "-5px" gives 0; text such as "px" or "xpx" is Auto.
  if (text.ends_with("px")) {
    const auto n = parse_i32(text.substr(0, text.size() - 2));
    return n ? dimension(Unit::Pixels, std::max(*n, 0)) : ImageDimension{};
  }
  if (text.ends_with('%')) {
    const auto n = parse_i32(text.substr(0, text.size() - 1));
    // "2000%" gives 1000 percent.
    return n ? dimension(Unit::Percent, std::clamp(*n, 0, kMaxPercent)) : ImageDimension{};
  }
  const auto n = parse_i32(text);
  return n ? dimension(Unit::Cells, std::max(*n, 0)) : ImageDimension{};
}

FileArgs parse_file_args(std::string_view text) {
  FileArgs args;
  while (true) {
    const std::size_t semicolon = text.find(';');
    const std::string_view item = text.substr(0, semicolon);
    const std::size_t equals = item.find('=');
    const std::string_view key = item.substr(0, equals);
    // An item with no '=' gets an empty value: a bare "inline" leaves inline_image false, and a
    // bare "preserveAspectRatio" keeps it true, since the empty value is not "0".
    const std::string_view value = equals == std::string_view::npos ? std::string_view{} : item.substr(equals + 1);
    if (key == "width") {
      args.width = parse_image_dimension(value);
    } else if (key == "height") {
      args.height = parse_image_dimension(value);
    } else if (key == "inline") {
      args.inline_image = value == "1";
    } else if (key == "preserveAspectRatio") {
      args.preserve_aspect_ratio = value != "0";
    }
    // Empty text, or text ending in ';', ends with an empty item that matches no key.
    if (semicolon == std::string_view::npos) break;
    text.remove_prefix(semicolon + 1);
  }
  return args;
}

}  // namespace quenlar
