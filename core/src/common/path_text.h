// Which path texts the file commands take: a control character never belongs in a file name the user
// chose, and a NUL would make the system open another file than the one named.
#pragma once

#include <string_view>

namespace korvel {

inline constexpr std::string_view kInvalidPathText = "invalid path";

// True when `path` holds a control character: U+0000 to U+001F, U+007F, or U+0080 to U+009F (as UTF-8).
inline bool is_invalid_path_text(std::string_view path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < path.size()) {
      const auto next = static_cast<unsigned char>(path[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace korvel
