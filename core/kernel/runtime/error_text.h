// The calling thread's kernel error text: written by failing entries, read through occt_last_error.
#pragma once

#include <string>

namespace korvel::kernel {

// The text of any entry or call that ran out of memory.
inline constexpr const char kNotEnoughMemoryText[] = "not enough memory for this part";

// Replaces the calling thread's text; every guarded entry starts by emptying it.
void set_last_error(std::string text);
const std::string& last_error();

}  // namespace korvel::kernel
