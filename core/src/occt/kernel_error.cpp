// Reading the kernel error text and preparing texts for the kernel layer.
#include "occt/kernel_error.h"

#include <algorithm>
#include <cctype>

#include "common/path_text.h"
#include "kernel/occt.h"

namespace korvel {

namespace {

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

}  // namespace

bool names_kernel_class(std::string_view text) {
  if (text.find("::") != std::string_view::npos) return true;
  // OpenCASCADE's classes are Package_Class: letters and digits, an underscore, then a capital
  // ("gp_Dir", "Geom2d_Line"); a file name such as "my_part" does not match.
  for (std::size_t i = 0; i < text.size();) {
    if (!word_char(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && word_char(text[end])) ++end;
    const std::string_view word = text.substr(i, end - i);
    const std::size_t bar = word.find('_');
    if (bar != std::string_view::npos && bar > 0 && bar + 1 < word.size() &&
        std::isalpha(static_cast<unsigned char>(word[0])) != 0 &&
        std::isupper(static_cast<unsigned char>(word[bar + 1])) != 0 &&
        std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(bar),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
      return true;
    i = end;
  }
  return false;
}

std::string last_kernel_error() {
  const char* text = occt_last_error();
  if (text == nullptr || *text == '\0') return "kernel error";
  std::string plain = sanitize_utf8(text);
  if (!names_kernel_class(plain)) return plain;
  // The kernel's null-vector failures mean a direction of no length, whichever class raised them.
  if (plain.find("zero norm") != std::string::npos || plain.find("NullMagnitude") != std::string::npos)
    return std::string(kPlainNoDirection);
  return std::string(kPlainKernelFailure);
}

Result<std::string> path_to_cstring(std::string_view text) {
  if (is_invalid_path_text(text)) return fail(std::string(kInvalidPathText));
  return std::string(text);
}

}  // namespace korvel
