// Reading the kernel error text and preparing texts for the kernel layer.
#include "occt/kernel_error.h"

#include <cstdint>

#include "kernel/occt.h"

namespace korvel {

std::string sanitize_utf8(std::string_view s) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<std::uint8_t>(s[i]);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (b < 0x80) {
      out.push_back(s[i++]);
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, cp = b & 0x07;
    }
    std::size_t n = 1;
    bool ok = len != 0;
    for (; ok && n < len; ++n) {
      if (i + n >= s.size() || (static_cast<std::uint8_t>(s[i + n]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<std::uint8_t>(s[i + n]) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are invalid too.
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += kReplacement;
      i += n == 0 ? 1 : n;
    }
  }
  return out;
}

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
