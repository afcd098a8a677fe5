// Lookups in command arguments.
#include "json.h"

namespace korvel {

// The pointer leads into `object` and holds only while that object lives and its members stay
// unchanged.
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
    // The three number types share one text, since the difference means nothing to a reader of the
    // error.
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

}  // namespace korvel
