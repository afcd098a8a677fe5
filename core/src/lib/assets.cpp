// Lookup, one-time decompression, MIME types and the security policy of the embedded front end.
#include "assets.h"

#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "embed/asset_names.h"
#include "embedded_files.h"

namespace korvel {

namespace {

// Serves the embedded front end by path: find_asset looks the path up in a table built on first
// use, unpacks the file's zstd copy into its slot once, and hands out a pointer valid for the life
// of the process. The brotli and gzip copies are only viewed where they lie in the blob. The
// coding picked by choose_coding has to go unchanged to coded_bytes, coding_name and entity_tag,
// so that a response's body, header and tag agree.
struct Slot {
  std::once_flag once;
  std::string bytes;
  Asset asset;
};

// A path's position in embedded_files() is also its slot number. The slots sit behind a pointer
// because a once_flag can be neither copied nor moved, and because an Asset's data views the
// string in its own slot.
struct Table {
  std::unordered_map<std::string_view, size_t> index;
  std::unique_ptr<Slot[]> slots;
};

// The first caller builds the static while others wait, so no lock is needed here. Building it
// only indexes the paths; nothing is decompressed yet.
const Table& table() {
  static const Table t = [] {
    Table t;
    auto files = embedded_files();
    t.slots = std::make_unique<Slot[]>(files.size());
    for (size_t i = 0; i < files.size(); ++i) t.index.emplace(files[i].path, i);
    return t;
  }();
  return t;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

}  // namespace

std::string_view mime_for_path(std::string_view path) {
  // The 22 has to match the number of rows: a larger one would leave empty pairs at the end, and a
  // path such as "name.", whose extension is empty, would match one and get an empty type.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"wasm", "application/wasm"},
      {"hdr", "application/octet-stream"},
      {"glb", "model/gltf-binary"},
      {"gltf", "model/gltf+json"},
  }};
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: in "a.b/readme" the dot is at 1 and the slash
  // at 3, so the file has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string ext = lower(path.substr(dot + 1));
  for (const auto& [e, mime] : kTypes)
    if (e == ext) return mime;
  return "application/octet-stream";
}

const Asset* find_asset(std::string_view path) {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  const Table& t = table();
  auto it = t.index.find(path);
  if (it == t.index.end()) return nullptr;
  Slot& slot = t.slots[it->second];
  const EmbeddedFile& file = embedded_files()[it->second];
  // Threads asking for the same file wait here until the first has filled the slot. Afterwards
  // neither the string nor the asset is written again, so both can be read without a lock.
  std::call_once(slot.once, [&] {
    slot.bytes.resize(file.size);
    size_t n = ZSTD_decompress(slot.bytes.data(), slot.bytes.size(), embedded_blob() + file.offset, file.packed_size);
    // The blob is made by our own build, so a broken frame means a broken executable: serve nothing.
    if (ZSTD_isError(n) || n != file.size) slot.bytes.clear();
    const char* blob = embedded_blob();
    slot.asset = Asset{file.path,
                       mime_for_path(file.path),
                       slot.bytes,
                       std::string_view(blob + file.brotli_offset, file.brotli_size),
                       std::string_view(blob + file.gzip_offset, file.gzip_size),
                       file.tag};
  });
  return &slot.asset;
}

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The q of one Accept-Encoding element ("br;q=0.5"): 1 when absent, 0 when it cannot be read.
double quality(std::string_view params) {
  for (size_t at = 0; at < params.size();) {
    size_t end = params.find(';', at);
    if (end == std::string_view::npos) end = params.size();
    std::string_view p = trim(params.substr(at, end - at));
    if (p.size() >= 2 && (p[0] == 'q' || p[0] == 'Q') && p[1] == '=') {
      double q = 0;
      const std::string text(p.substr(2));
      char* stop = nullptr;
      q = std::strtod(text.c_str(), &stop);
      // Text that starts with no number leaves stop at its beginning and gives 0; the q > 0 test
      // turns negative values and NaN into 0 as well.
      return stop != text.c_str() && q > 0 ? q : 0;
    }
    at = end + 1;
  }
  return 1;
}

}  // namespace

ContentCoding choose_coding(std::string_view accept, const Asset& asset) {
  // -1: not named.
  double br = -1, gz = -1, any = -1;
  // With <= an empty header still passes once, as a nameless element that sets nothing. After the
  // last element, at is size + 1 and the loop ends.
  for (size_t at = 0; at <= accept.size();) {
    size_t end = accept.find(',', at);
    if (end == std::string_view::npos) end = accept.size();
    std::string_view element = accept.substr(at, end - at);
    const size_t semi = element.find(';');
    const std::string name = lower(trim(element.substr(0, semi)));
    const double q = semi == std::string_view::npos ? 1 : quality(element.substr(semi + 1));
    if (name == "br") br = q;
    if (name == "gzip" || name == "x-gzip") gz = q;
    if (name == "*") any = q;
    at = end + 1;
  }
  // A coding refused by name stays at 0, so "*" cannot bring it back: "gzip;q=0, *" gives gz 0 and
  // br 1. Without a "*", any is -1 and an unnamed coding stays refused. A q above zero only admits
  // a coding; it does not rank it.
  if (br < 0) br = any;
  if (gz < 0) gz = any;
  if (br > 0 && !asset.brotli.empty()) return ContentCoding::Brotli;
  if (gz > 0 && !asset.gzip.empty()) return ContentCoding::Gzip;
  return ContentCoding::Identity;
}

std::string_view coded_bytes(const Asset& asset, ContentCoding coding) {
  switch (coding) {
    case ContentCoding::Identity:
      return asset.data;
    case ContentCoding::Brotli:
      return asset.brotli;
    case ContentCoding::Gzip:
      return asset.gzip;
  }
  return asset.data;
}

std::string_view coding_name(ContentCoding coding) {
  switch (coding) {
    case ContentCoding::Identity:
      return "";
    case ContentCoding::Brotli:
      return "br";
    case ContentCoding::Gzip:
      return "gzip";
  }
  return "";
}

std::string_view cache_control(const Asset& asset) {
  return names_its_content(asset.path) ? "public, max-age=31536000, immutable" : "no-cache";
}

std::string entity_tag(const Asset& asset, ContentCoding coding) {
  // The quotes are part of the tag: where asset.tag is ab12, identity gives "ab12" and brotli
  // "ab12-br", quotes included.
  std::string tag = "\"" + std::string(asset.tag);
  if (coding != ContentCoding::Identity) tag += "-" + std::string(coding_name(coding));
  return tag + "\"";
}

bool none_match_names(std::string_view if_none_match, std::string_view etag) {
  if (etag.starts_with("W/")) etag.remove_prefix(2);
  for (size_t at = 0; at <= if_none_match.size();) {
    size_t end = if_none_match.find(',', at);
    if (end == std::string_view::npos) end = if_none_match.size();
    std::string_view one = trim(if_none_match.substr(at, end - at));
    if (one == "*") return true;
    if (one.starts_with("W/")) one.remove_prefix(2);
    // Both sides still carry their quotes here. The empty check keeps a stray comma in the header
    // from matching an empty etag.
    if (!one.empty() && one == etag) return true;
    at = end + 1;
  }
  return false;
}

std::vector<std::string_view> asset_paths() {
  std::vector<std::string_view> out;
  for (const auto& f : embedded_files()) out.emplace_back(f.path);
  return out;
}

std::string_view content_security_policy() {
  // Inline scripts are allowed by their hashes only; WebAssembly (mesh simplification) may compile,
  // but no string is ever evaluated as script.
  static const std::string policy = [] {
    // The hashes are joined in only when there are some. The policy is built once, so the returned
    // view stays valid.
    std::string scripts = "script-src 'self' 'wasm-unsafe-eval'";
    if (!embedded_script_hashes().empty()) scripts += " " + std::string(embedded_script_hashes());
    return "default-src 'self'; " + scripts +
           "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; "
           "connect-src 'self'; worker-src 'self' blob:; object-src 'none'; base-uri 'self'; form-action 'none'";
  }();
  return policy;
}

}  // namespace korvel
