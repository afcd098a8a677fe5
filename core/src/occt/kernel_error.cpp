// Reading the kernel error text and preparing texts for the kernel layer.
#include "occt/kernel_error.h"

#include "kernel/occt.h"

namespace korvel {

std::string last_kernel_error() {
  const char* text = occt_last_error();
  if (text == nullptr || *text == '\0') return "kernel error";
  return sanitize_utf8(text);
}

Result<std::string> path_to_cstring(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return fail("invalid path");
  return std::string(text);
}

}  // namespace korvel
