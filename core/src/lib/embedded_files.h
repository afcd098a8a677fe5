// The generated table of embedded front-end files (written at build time by korvel_embed_assets).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace korvel {

struct EmbeddedFile {
  const char* path;  // relative to dist/, forward slashes
  const char* tag;   // tells its bytes from any other's (32 hex digits of their SHA-256)
  size_t offset;     // of its zstd frame in the blob
  size_t packed_size;
  size_t size;  // decompressed
  // The file's brotli and gzip forms, stored as they are sent; a size of 0 when there is none.
  size_t brotli_offset;
  size_t brotli_size;
  size_t gzip_offset;
  size_t gzip_size;
};

std::span<const EmbeddedFile> embedded_files();
const char* embedded_blob();
// The 'sha256-…' sources of the pages' inline scripts, separated by spaces.
std::string_view embedded_script_hashes();

}  // namespace korvel
