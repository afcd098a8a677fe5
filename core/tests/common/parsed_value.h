// A JSON text read into a buffered value for a test, the reader's error reported as a test failure.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "common/json/json_text.h"

namespace korvel {

inline Value parsed(std::string_view text) {
  auto v = json::parse_value(text);
  EXPECT_TRUE(v.ok()) << text << ": " << v.error();
  return v.ok() ? std::move(*v) : Value{};
}

}  // namespace korvel
