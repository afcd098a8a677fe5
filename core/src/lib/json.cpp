// The JSON reader and writer behind the command arguments.
#include "json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace korvel {

const JsonValue* JsonValue::find(std::string_view key) const {
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

std::string_view json_type_name(JsonValue::Type type) {
  switch (type) {
    case JsonValue::Type::Null: return "null";
    case JsonValue::Type::Bool: return "a boolean";
    case JsonValue::Type::Number: return "a number";
    case JsonValue::Type::String: return "a string";
    case JsonValue::Type::Array: return "a list";
    case JsonValue::Type::Object: return "an object";
  }
  return "a value";
}

namespace {

constexpr int kMaxDepth = 256;

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  Result<JsonValue> run() {
    JsonValue v;
    if (!value(v, 0)) return fail(error_);
    skip_ws();
    if (pos_ != s_.size()) return fail(at("trailing characters"));
    return v;
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;
  std::string error_;

  std::string at(std::string_view what) const {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < pos_ && i < s_.size(); ++i) {
      if (s_[i] == '\n') {
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
    return std::string(what) + " at line " + std::to_string(line) + " column " + std::to_string(col);
  }
  bool err(std::string_view what) {
    error_ = at(what);
    return false;
  }
  void skip_ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  bool literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return err("expected value");
    pos_ += word.size();
    return true;
  }

  bool value(JsonValue& v, int depth) {
    skip_ws();
    if (pos_ >= s_.size()) return err("EOF while parsing a value");
    size_t start = pos_;
    bool ok = false;
    switch (s_[pos_]) {
      case 'n': v.type = JsonValue::Type::Null; ok = literal("null"); break;
      case 't': v.type = JsonValue::Type::Bool; v.boolean = true; ok = literal("true"); break;
      case 'f': v.type = JsonValue::Type::Bool; v.boolean = false; ok = literal("false"); break;
      case '"': v.type = JsonValue::Type::String; ok = string(v.text); break;
      case '[': ok = array(v, depth); break;
      case '{': ok = object(v, depth); break;
      default: ok = number(v); break;
    }
    if (ok) v.source = s_.substr(start, pos_ - start);
    return ok;
  }

  bool array(JsonValue& v, int depth) {
    if (depth >= kMaxDepth) return err("recursion limit exceeded");
    v.type = JsonValue::Type::Array;
    ++pos_;
    skip_ws();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      v.items.emplace_back();
      if (!value(v.items.back(), depth + 1)) return false;
      skip_ws();
      if (pos_ >= s_.size()) return err("EOF while parsing a list");
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == ']') {
        ++pos_;
        return true;
      }
      return err("expected `,` or `]`");
    }
  }

  bool object(JsonValue& v, int depth) {
    if (depth >= kMaxDepth) return err("recursion limit exceeded");
    v.type = JsonValue::Type::Object;
    ++pos_;
    skip_ws();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_ws();
      if (pos_ >= s_.size() || s_[pos_] != '"') return err("key must be a string");
      size_t key_pos = pos_;
      std::string key;
      if (!string(key)) return false;
      if (v.find(key)) {
        pos_ = key_pos;
        return err("duplicate field `" + key + "`");
      }
      skip_ws();
      if (pos_ >= s_.size() || s_[pos_] != ':') return err("expected `:`");
      ++pos_;
      JsonValue member;
      if (!value(member, depth + 1)) return false;
      v.members.emplace_back(std::move(key), std::move(member));
      skip_ws();
      if (pos_ >= s_.size()) return err("EOF while parsing an object");
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == '}') {
        ++pos_;
        return true;
      }
      return err("expected `,` or `}`");
    }
  }

  bool number(JsonValue& v) {
    size_t start = pos_;
    auto digit = [&] { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; };
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    if (!digit()) return err("expected value");
    if (s_[pos_] == '0') {
      ++pos_;
    } else {
      while (digit()) ++pos_;
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (!digit()) return err("invalid number");
      while (digit()) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digit()) return err("invalid number");
      while (digit()) ++pos_;
    }
    v.type = JsonValue::Type::Number;
    auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + pos_, v.number);
    if (ec == std::errc::result_out_of_range || !std::isfinite(v.number)) {
      pos_ = start;
      return err("number out of range");
    }
    return end == s_.data() + pos_ || err("invalid number");
  }

  static void put_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }

  bool hex4(uint32_t& out) {
    if (pos_ + 4 > s_.size()) return err("EOF while parsing a string");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9') out |= uint32_t(c - '0');
      else if (c >= 'a' && c <= 'f') out |= uint32_t(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= uint32_t(c - 'A' + 10);
      else return err("invalid escape");
    }
    return true;
  }

  bool string(std::string& out) {
    ++pos_;  // opening quote
    for (;;) {
      size_t run = pos_;
      while (pos_ < s_.size() && s_[pos_] != '"' && s_[pos_] != '\\' && static_cast<unsigned char>(s_[pos_]) >= 0x20)
        ++pos_;
      out.append(s_.data() + run, pos_ - run);
      if (pos_ >= s_.size()) return err("EOF while parsing a string");
      char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\') return err("control character (\\u0000-\\u001F) found while parsing a string");
      ++pos_;
      if (pos_ >= s_.size()) return err("EOF while parsing a string");
      char e = s_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return err("lone trailing surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t lo;
            if (s_.substr(pos_, 2) != "\\u") return err("unexpected end of hex escape");
            pos_ += 2;
            if (!hex4(lo)) return false;
            if (lo < 0xDC00 || lo > 0xDFFF) return err("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          put_utf8(out, cp);
          break;
        }
        default: return err("invalid escape");
      }
    }
  }
};

}  // namespace

Result<JsonValue> parse_json(std::string_view text) { return Parser(text).run(); }

std::string json_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
          out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string shortest_number(double value) {
  if (!std::isfinite(value)) return "null";
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return "null";
  return std::string(buf, end);
}

}  // namespace korvel
