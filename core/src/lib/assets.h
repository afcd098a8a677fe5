// The front end's built files, embedded compressed in the executable and served from memory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// The Content-Type of a file by its extension ("application/octet-stream" when unknown).
std::string_view mime_for_path(std::string_view path);

// Every embedded file's path, in sorted order.
std::vector<std::string_view> asset_paths();

}  // namespace korvel
