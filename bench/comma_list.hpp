#pragma once
// A benchmark option's list of items, such as "400x120,1024x512" or
// "digits,cjk".

#include <optional>
#include <string_view>
#include <vector>

namespace quenlar::bench {

// The items of the comma-separated list, each read by `parse_item` (which
// gives an optional); none when the list is empty or an item does not read.
template <typename ParseItem>
auto parse_comma_list(std::string_view text, ParseItem parse_item)
    -> std::optional<std::vector<typename decltype(parse_item(text))::value_type>> {
  std::vector<typename decltype(parse_item(text))::value_type> items;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const auto item = parse_item(text.substr(0, comma));
    if (!item) return std::nullopt;
    items.push_back(*item);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  }
  if (items.empty()) return std::nullopt;
  return items;
}

}  // namespace quenlar::bench
