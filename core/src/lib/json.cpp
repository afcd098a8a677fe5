// Lookups in command arguments and the JSON writer behind replies.
#include "json.h"

#include <cmath>

namespace korvel {

const Value* json_member(const Value& object, std::string_view key) {
  for (const auto& m : object.members)
    if (m.first == key) return &m.second;
  return nullptr;
}

std::string_view json_type_name(const Value& v) {
  switch (v.type) {
    case Value::Type::Null:
      return "null";
    case Value::Type::Bool:
      return "a boolean";
    case Value::Type::UInt:
    case Value::Type::Int:
    case Value::Type::Float:
      return "a number";
    case Value::Type::String:
      return "a string";
    case Value::Type::Array:
      return "a list";
    case Value::Type::Object:
      return "an object";
  }
  return "a value";
}

std::string json_text(const Value& v) {
  switch (v.type) {
    case Value::Type::Null:
      return "null";
    case Value::Type::Bool:
      return v.b ? "true" : "false";
    case Value::Type::UInt:
      return std::to_string(v.u);
    case Value::Type::Int:
      return std::to_string(v.i);
    case Value::Type::Float:
      return shortest_number(v.f);
    case Value::Type::String:
      return json_quote(v.s);
    case Value::Type::Array: {
      std::string out = "[";
      for (const auto& item : v.items) out += (out.size() > 1 ? "," : "") + json_text(item);
      return out + "]";
    }
    case Value::Type::Object: {
      std::string out = "{";
      for (const auto& [key, item] : v.members)
        out += (out.size() > 1 ? "," : "") + json_quote(key) + ":" + json_text(item);
      return out + "}";
    }
  }
  return "null";
}

std::string json_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  json::append_quoted(out, text);
  return out;
}

std::string shortest_number(double value) {
  if (!std::isfinite(value)) return "null";
  return json::number_text(value, json::NumberForm::Plain);
}

}  // namespace korvel
