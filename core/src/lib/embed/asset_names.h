// Which of the front end's files carry their content's hash in their names: the build's code and styles under
// assets/, named "<name>-<hash>.<ext>" by the front end's build. Such a file never changes under its name, so a
// browser may keep it for good; every other file (the pages, and the pictures and fonts kept under fixed names)
// is asked about every time, and answered "not modified" when the browser holds the same bytes.
#pragma once

#include <string_view>

namespace korvel {

inline bool is_hash_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// "assets/main-BEuRumei.js": a file of the hashed folder whose name ends in a dash, eight letters of the hash's
// alphabet and an extension.
inline bool names_its_content(std::string_view path) {
  constexpr std::string_view folder = "assets/";
  if (!path.starts_with(folder)) return false;
  const std::string_view name = path.substr(folder.size());
  const size_t dot = name.rfind('.');
  if (name.find('/') != std::string_view::npos || dot == std::string_view::npos || dot < 9 || dot + 1 == name.size())
    return false;
  if (name[dot - 9] != '-') return false;
  for (size_t i = dot - 8; i < dot; ++i)
    if (!is_hash_letter(name[i])) return false;
  return true;
}

// Every file the build puts in the hashed folder must name its content: one that did not would be kept for good
// by browsers under a name whose bytes the next build changes.
inline bool in_hashed_folder(std::string_view path) { return path.starts_with("assets/"); }

}  // namespace korvel
