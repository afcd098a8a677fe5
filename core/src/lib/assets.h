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
  // The file compressed at build time, as sent with Content-Encoding br or gzip; empty where
  // compressing did not make it smaller.
  std::string_view brotli;
  std::string_view gzip;
  std::string_view tag{};  // tells its bytes from any other's
};

enum class ContentCoding { Identity, Brotli, Gzip };

// The coding to send an asset in for a request's Accept-Encoding: brotli, else gzip, each only when
// the client takes it (a q of 0 refuses it; "*" stands for any coding not named) and the asset has it.
ContentCoding choose_coding(std::string_view accept_encoding, const Asset& asset);
// The bytes and the Content-Encoding name ("" for identity) of an asset in that coding.
std::string_view coded_bytes(const Asset& asset, ContentCoding coding);
std::string_view coding_name(ContentCoding coding);

// How long a browser may keep a file: for good ("immutable") when its name carries its content hash, else it
// asks each time with the file's entity tag ("no-cache").
std::string_view cache_control(const Asset& asset);
// The file's entity tag as sent in one coding: each coding is another body, so each has a tag of its own.
std::string entity_tag(const Asset& asset, ContentCoding coding);
// Whether a request's If-None-Match names `etag`, by the weak comparison a GET takes ("W/" is ignored, "*" names
// any file).
bool none_match_names(std::string_view if_none_match, std::string_view etag);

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
