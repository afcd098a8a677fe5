// Lookups in command arguments and the JSON writer behind replies.
#include "json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace korvel {

const Value* json_member(const Value& object, std::string_view key) {
  for (const auto& m : object.members)
    if (m.first == key) return &m.second;
  return nullptr;
}

std::string_view json_type_name(const Value& v) {
  switch (v.type) {
    case Value::Type::Null: return "null";
    case Value::Type::Bool: return "a boolean";
    case Value::Type::UInt:
    case Value::Type::Int:
    case Value::Type::Float: return "a number";
    case Value::Type::String: return "a string";
    case Value::Type::Array: return "a list";
    case Value::Type::Object: return "an object";
  }
  return "a value";
}

std::string json_text(const Value& v) {
  switch (v.type) {
    case Value::Type::Null: return "null";
    case Value::Type::Bool: return v.b ? "true" : "false";
    case Value::Type::UInt: return std::to_string(v.u);
    case Value::Type::Int: return std::to_string(v.i);
    case Value::Type::Float: return shortest_number(v.f);
    case Value::Type::String: return json_quote(v.s);
    case Value::Type::Array: {
      std::string out = "[";
      for (const auto& item : v.items) out += (out.size() > 1 ? "," : "") + json_text(item);
      return out + "]";
    }
    case Value::Type::Object: {
      std::string out = "{";
      for (const auto& [key, item] : v.members) out += (out.size() > 1 ? "," : "") + json_quote(key) + ":" + json_text(item);
      return out + "}";
    }
  }
  return "null";
}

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
