// Buffered JSON value: one value kept exactly as it was written, read later by the record readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvel {

struct Value;
struct Pair;
// An object's members in document order, repeated keys included.
using Pairs = std::vector<Pair>;

struct Value {
  enum class Type : std::uint8_t { Null, Bool, UInt, Int, Float, String, Array, Object };

  Type type = Type::Null;
  bool b = false;
  std::uint64_t u = 0;  // an integer written without a minus sign
  std::int64_t i = 0;   // an integer written with a minus sign (always negative)
  double f = 0.0;       // a number written with a fraction or an exponent, or beyond 64 bits
  std::string s;
  std::vector<Value> items;
  Pairs members;

  // The number as a double, whichever way it was written (0 for a value that is no number).
  double number() const {
    switch (type) {
      case Type::UInt:
        return static_cast<double>(u);
      case Type::Int:
        return static_cast<double>(i);
      default:
        return f;
    }
  }
};

// One member of an object: its key after escapes are resolved, and its value.
struct Pair {
  std::string first;
  Value second;
};

}  // namespace korvel
