// The JSON writer façade over the number and string forms of the JSON text module.
#include "common/json/writer.h"

#include <cmath>

#include "common/json/literals.h"
#include "common/utf8.h"

namespace korvel {

// The finite check has to come first: the digit layout splits mantissa from exponent, which
// infinities and NaN lack. The default Json form writes 3 as 3.0.
void append_json_number(std::string& out, double v) {
  if (std::isfinite(v))
    json::append_shortest_number(out, v);
  else
    out += "null";
}

// Stays in single precision: 0.1f gives 0.1, where widening to double first would print
// 0.10000000149011612.
void append_json_number(std::string& out, float v) {
  if (std::isfinite(v))
    json::append_shortest_number(out, v);
  else
    out += "null";
}

// Sanitizing comes first because append_quoted passes ill-formed bytes through unchanged;
// json_quote has no such step and keeps them as they are.
void append_json_string(std::string& out, std::string_view text) { json::append_quoted(out, sanitize_utf8(text)); }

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
      // A size above 1 means an element already follows the bracket, so 1 and 2 give [1,2] and an
      // empty array gives [].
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
