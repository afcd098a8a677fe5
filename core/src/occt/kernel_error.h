// The core's side of the kernel error text and of the texts it hands to the kernel layer.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "common/utf8.h"
#include "kernel/runtime/error_text.h"

namespace korvel {

// The calling thread's kernel error text, read right after a failing call; "kernel error" when empty.
// A text that names an OpenCASCADE class ("gp_Dir() - input vector has zero norm") is replaced by a
// plain one: the user can do nothing with the kernel's insides.
std::string last_kernel_error();

// True for a text that names an OpenCASCADE class or method: a word such as "gp_Dir", "StdFail_NotDone"
// or "BRepAlgoAPI_Cut", or a "::" as in "gp_Dir::CrossCross()".
bool names_kernel_class(std::string_view text);

// The plain text shown in place of a kernel text that names its classes.
inline constexpr std::string_view kPlainKernelFailure = "the geometry kernel could not build this shape";
inline constexpr std::string_view kPlainNoDirection = "a direction has no length";
// The text of a feature or a call that ran out of memory.
inline constexpr std::string_view kNotEnoughMemory = kernel::kNotEnoughMemoryText;

// A NUL-terminated copy of a path for the kernel layer; "invalid path" when it holds a control character.
Result<std::string> path_to_cstring(std::string_view text);

}  // namespace korvel
