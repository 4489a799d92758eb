#pragma once
// A small JSON reader for the oracle's answers: objects, arrays, strings,
// numbers, booleans and null. Malformed text gives a null value.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quenlar::xterm {

struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> fields;

  const Json& operator[](std::size_t i) const;
  const Json& operator[](const std::string& key) const;
  std::int64_t as_int() const { return static_cast<std::int64_t>(number); }
};

// Parses the whole text; `ok` is false when it is not one JSON value.
Json parse_json(std::string_view text, bool& ok);

}  // namespace quenlar::xterm
