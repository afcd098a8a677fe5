// Command arguments as buffered JSON values; replies are written through the JSON writer façade.
#pragma once

#include <string>
#include <string_view>

#include "common/json/json_text.h"
#include "common/json/writer.h"

namespace korvel {

// The first member of `object` named `key`, or nullptr (also when `object` is not an object).
const Value* json_member(const Value& object, std::string_view key);

// "null", "a boolean", "a number", "a string", "a list", "an object": for error texts.
std::string_view json_type_name(const Value& v);

}  // namespace korvel
