// The core's side of the kernel error text and of the texts it hands to the kernel layer.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "common/utf8.h"

namespace korvel {

// The calling thread's kernel error text, read right after a failing call; "kernel error" when empty.
std::string last_kernel_error();

// A NUL-terminated copy of a text for the kernel layer; "invalid path" when it holds a NUL character.
Result<std::string> path_to_cstring(std::string_view text);

}  // namespace korvel
