/*
 * A recursive-descent JSON reader. Reader walks a string_view with one index; value picks a parser
 * from the first non-space character, and the object and array parsers call back into value for
 * each element. parse_json succeeds only when one value spans the whole text, and otherwise gives
 * a default Null. Both lookup operators return a shared Null for a missing index or key, so
 * chained lookups on an unexpected shape read as Null instead of failing.
 */
#include "tests/xterm/json_value.hpp"

#include <cstdlib>

#include "vt/src/screen/parser/utf8_stream.hpp"

namespace quenlar::xterm {

namespace {

// One Null serves every failed lookup; it lives for the whole program, so the references the
// operators return stay valid.
const Json kNull{};

class Reader {
 public:
  explicit Reader(std::string_view t) : t_(t) {}

  // On success, i_ ends just past the value. On failure, i_ and out are left part-way and every
  // caller gives up. A literal null leaves out as the Null it was built as.
  bool value(Json& out) {
    skip();
    if (i_ >= t_.size()) return false;
    const char c = t_[i_];
    if (c == '{') return object(out);
    if (c == '[') return array(out);
    if (c == '"') {
      out.kind = Json::Kind::String;
      return string(out.text);
    }
    if (literal("true")) {
      out.kind = Json::Kind::Bool;
      out.boolean = true;
      return true;
    }
    if (literal("false")) {
      out.kind = Json::Kind::Bool;
      return true;
    }
    if (literal("null")) return true;
    return number(out);
  }

  bool at_end() {
    skip();
    return i_ == t_.size();
  }

 private:
  void skip() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t')) ++i_;
  }
  bool literal(std::string_view w) {
    if (t_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  // strtod needs a NUL-terminated buffer, so at most 32 characters are copied; for "-1.5e3," it
  // stops at the comma and i_ moves on by six.
  bool number(Json& out) {
    const std::string s(t_.substr(i_, 32));
    char* end = nullptr;
    out.number = std::strtod(s.c_str(), &end);
    if (end == s.c_str()) return false;
    out.kind = Json::Kind::Number;
    i_ += static_cast<std::size_t>(end - s.c_str());
    return true;
  }
  // Reads four digits, most significant first, in either case: "00E9" gives 0xE9. Fewer than four
  // characters left, or a non-hex digit, fails.
  bool hex4(std::uint32_t& v) {
    if (i_ + 4 > t_.size()) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = t_[i_++];
      v <<= 4;
      if (h >= '0' && h <= '9') v |= static_cast<std::uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f') v |= static_cast<std::uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') v |= static_cast<std::uint32_t>(h - 'A' + 10);
      else return false;
    }
    return true;
  }
  bool string(std::string& out) {
    ++i_;  // opening quote
    while (i_ < t_.size()) {
      const char c = t_[i_++];
      if (c == '"') return true;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (i_ >= t_.size()) return false;
      const char e = t_[i_++];
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'u': {
          std::uint32_t v = 0;
          if (!hex4(v)) return false;
          if (v >= 0xD800 && v < 0xDC00 && t_.substr(i_, 2) == "\\u") {
            i_ += 2;
            std::uint32_t lo = 0;
            if (!hex4(lo)) return false;
            v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
          }
          push_utf8(out, v);
          break;
        }
        default: out.push_back(e);
      }
    }
    return false;
  }
  bool array(Json& out) {
    out.kind = Json::Kind::Array;
    ++i_;
    skip();
    // An empty array is taken here, as the loop below needs a value before every comma or closing
    // bracket.
    if (i_ < t_.size() && t_[i_] == ']') return ++i_, true;
    while (true) {
      Json item;
      if (!value(item)) return false;
      out.items.push_back(std::move(item));
      skip();
      if (i_ >= t_.size()) return false;
      if (t_[i_] == ',') {
        ++i_;
        continue;
      }
      if (t_[i_] == ']') return ++i_, true;
      return false;
    }
  }
  bool object(Json& out) {
    out.kind = Json::Kind::Object;
    ++i_;
    skip();
    if (i_ < t_.size() && t_[i_] == '}') return ++i_, true;
    while (true) {
      skip();
      std::string key;
      if (i_ >= t_.size() || t_[i_] != '"' || !string(key)) return false;
      skip();
      if (i_ >= t_.size() || t_[i_++] != ':') return false;
      Json v;
      if (!value(v)) return false;
      // A repeated key keeps the last value given for it.
      out.fields[key] = std::move(v);
      skip();
      if (i_ >= t_.size()) return false;
      if (t_[i_] == ',') {
        ++i_;
        continue;
      }
      if (t_[i_] == '}') return ++i_, true;
      return false;
    }
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

}  // namespace

const Json& Json::operator[](std::size_t i) const { return i < items.size() ? items[i] : kNull; }

const Json& Json::operator[](const std::string& key) const {
  const auto it = fields.find(key);
  return it == fields.end() ? kNull : it->second;
}

Json parse_json(std::string_view text, bool& ok) {
  Reader r(text);
  Json out;
  // at_end rejects trailing text, so "1 2" fails; a failed parse returns a fresh Null rather than
  // what was read so far.
  ok = r.value(out) && r.at_end();
  if (!ok) return Json{};
  return out;
}

}  // namespace quenlar::xterm
