// The front end's built files, embedded compressed in the executable and served from memory.
#pragma once

#include <string>
#include <string_view>

namespace korvel {

struct Asset {
  std::string_view path;  // relative to the front end's root, e.g. "index.html", "assets/main-1a2b.js"
  std::string_view mime;  // e.g. "text/html; charset=utf-8"
  std::string_view data;  // decompressed bytes, valid for the life of the process
};

// Looks up an embedded file by its path (a leading "/" is ignored; "" means "index.html").
// Returns nullptr for an unknown path. Thread-safe; each file is decompressed at most once.
const Asset* find_asset(std::string_view path);

// The content-security policy every page is served with (no 'unsafe-eval').
std::string_view content_security_policy();

}  // namespace korvel
